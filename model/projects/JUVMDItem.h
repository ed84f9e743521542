#pragma once

#include <QString>
#include <QVariantMap>

class Defaults;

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

    enum class SearchFolder { Asked, AlreadyAsked, NoIndexer, Failed };
    // The desktop search indexes only the folders in its list, and skips hidden ones such
    // as the cache, so both programs add the item folder to its list at their first start
    // with its own tool (balooctl). Once the tool has answered, the defaults remember it,
    // so that a user who takes the folder out again is not overridden; without the tool,
    // or when it cannot run, the next start tries again. Logged either way.
    static SearchFolder addSaveFolderToDesktopSearch(Defaults &defaults);
};
