#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// One resource of a WebDAV listing.
class ZYRFRemoteFileInfo
{
public:
    bool directory() const { return m_directory; }
    void setDirectory(bool directory) { m_directory = directory; }
    // The last path component of the resource's address, percent escapes removed.
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QDateTime creationDate() const { return m_creationDate; }
    void setCreationDate(const QDateTime &date) { m_creationDate = date; }
    QDateTime modificationDate() const { return m_modificationDate; }
    void setModificationDate(const QDateTime &date) { m_modificationDate = date; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

    // Orders by name: runs of digits by their value, everything else by character code,
    // and names that differ only in leading zeros still apart. -1, 0 or 1.
    int displayCompare(const ZYRFRemoteFileInfo &other) const;

    // d:Y n:"name" c:creation m:modification url:address
    QString description() const;

    friend bool operator==(const ZYRFRemoteFileInfo &, const ZYRFRemoteFileInfo &) = default;

private:
    bool m_directory = false;
    QString m_name;
    QDateTime m_creationDate;
    QDateTime m_modificationDate;
    QUrl m_url;
};
