#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The supporting files of an HTML template (images, style sheets, "index.html"), packed
// as one data value: a binary property list of an array with one dictionary a file,
// "fileName" (a bare file name) and "data" (its bytes). What comes from outside is
// checked whole before anything of it is used or written: names, count and size.
class SupportingFiles
{
public:
    struct File
    {
        QString fileName;
        QByteArray data;

        friend bool operator==(const File &, const File &) = default;
    };

    static constexpr qsizetype MaximumFileCount = 256;
    static constexpr qsizetype MaximumTotalSize = 64 * 1024 * 1024;

    // The name the folder's own attributes file has; it is never a supporting file.
    static const QString AttributesFileName;

    static QByteArray archive(const QList<File> &files);
    // Nothing, with the reason, when the data is not such an archive, a name is not a bare
    // file name (or repeats, or is "Attributes"), or the count or total size is too large.
    static std::optional<QList<File>> unarchive(const QByteArray &data, QString *error = nullptr);

    // The plain files of a folder, by name, except "Attributes"; folders and unreadable
    // entries are skipped. A missing folder has none. Nothing, with the reason, when the
    // folder holds more files or bytes than the limits allow.
    static std::optional<QList<File>> readFolder(const QString &folderPath, QString *error = nullptr);

    // Writes each file atomically into the folder, making the folder when it is missing.
    // The names are checked before anything is written. False with the reason when a name
    // is unsafe or a file cannot be written.
    static bool writeIntoFolder(const QString &folderPath, const QList<File> &files, QString *error = nullptr);
};
