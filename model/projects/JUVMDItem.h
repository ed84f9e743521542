#pragma once

#include <QString>
#include <QVariantMap>

// The search item files: one small property list a project in the user's cache folder,
// which the desktop search's extractor reads and which opens the project when opened.
class JUVMDItem
{
public:
    JUVMDItem() = delete;

    // "juvomditem"
    static QString pathExtension();
    // The XDG cache folder joined with "Metadata".
    static QString rootSavePath();
    // The root joined with "Juvo"; made (with the folders above it) when nothing is there.
    static QString savePath();

    // Writes the file of the information's "uniqueIdentifier" (a project's metadataInfo),
    // replacing it whole; a failure is logged. False when nothing was written.
    static bool writeToDiskWithInfo(const QVariantMap &info);
    // Removes the project's file; a missing file is no error.
    static void deleteItemFromDiskWithId(const QString &identifier);
    // The path of the project's file; empty for an identifier that cannot name a file.
    static QString itemPath(const QString &identifier);
};
