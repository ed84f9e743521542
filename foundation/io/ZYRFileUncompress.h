#pragma once

#include "foundation/io/ZYRFileCompress.h"

#include <QByteArrayList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

// Unpacks the zip archive at the source path into the destination folder with the
// system's unzip program. The archive is listed first and refused when an entry is
// absolute, climbs out with "..", or is a symbolic link; it is then unpacked into a fresh
// private folder and moved into place, so a refused or failed run leaves the destination
// as it was (apart from what a failed move had already placed). With a size cap, or the
// space the destination's disk can spare, an archive that would unpack to more is refused,
// whatever its listing claims.
class ZYRFileUncompress : public ZYRFileCompress
{
    Q_OBJECT

public:
    static const QString DidFinishNotification; // "ZYRFileUncompressDidFinish"
    static const QString DidFailNotification; // "ZYRFileUncompressDidFail"

    using ZYRFileCompress::ZYRFileCompress;
    ~ZYRFileUncompress() override;

    // Starts unpacking; a run still under way is stopped first.
    void uncompress();

    // The most bytes the archive's files may unpack to; 0 for no cap.
    qint64 maximumUnpackedSize() const { return m_maximumUnpackedSize; }
    void setMaximumUnpackedSize(qint64 bytes) { m_maximumUnpackedSize = bytes; }
    // The bytes the destination's disk can spare for the files; negative when unknown.
    void setAvailableSpace(qint64 bytes) { m_availableSpace = bytes; }
    // The most entries the archive may hold; 0 for no cap.
    qsizetype maximumEntries() const { return m_maximumEntries; }
    void setMaximumEntries(qsizetype entries) { m_maximumEntries = entries; }

    // Why an entry name may not be unpacked, or empty when it may.
    static QString unsafeEntryReason(const QByteArray &name);

protected:
    void taskEnded(int status, const QByteArray &output, const QString &errorText) override;
    void checkATaskStatus(int status) override;

private:
    enum class Step { ListNames, ListTypes, Extract };

    void checkNames(const QByteArray &listing);
    void checkTypes(const QByteArray &listing);
    void moveIntoPlace();
    void watchUnpackedSize();
    QString oversizeReason() const;
    // The smaller of the cap and the space to spare; nothing when neither holds.
    std::optional<qint64> unpackLimit() const;
    qint64 largestStagedFile() const;

    Step m_step = Step::ListNames;
    QString m_archive;
    QByteArrayList m_names;
    std::unique_ptr<QTemporaryDir> m_staging;
    qint64 m_maximumUnpackedSize = 0;
    qint64 m_availableSpace = -1;
    qsizetype m_maximumEntries = 0;
    // Set when the running program had written more than the cap and was stopped.
    bool m_oversize = false;
    QTimer m_sizeWatch;
};
