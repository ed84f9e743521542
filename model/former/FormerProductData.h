#pragma once

#include "model/former/AWJobEvent.h"
#include "model/former/AWProject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class Defaults;

// The former product's data, read with the keyed-archive reader: its data file with all
// projects, single project files dropped by the user (".tovak") and its job event
// presets kept in the preferences. Only the former classes and plain values are made;
// a damaged archive is refused whole with the reason.
class FormerProductData
{
public:
    static const QString DataFileName;
    static const QString ProjectFileExtension;
    static const QString CustomJobEventsKey;

    // A dropped former project file.
    struct ProjectFile
    {
        // "ProjectNotes", "Discount Switch State", "Discount Rate " (sic), "iCal Calendar",
        // "ProjectNumber".
        QVariantMap properties;
        QList<AWJobEventPtr> events;
    };

    // The classes an archive of former data may hold.
    static QStringList allowedClasses();

    // "ZYR Software/Tovak Data" in the user's data folder, not under the root directory.
    static QString dataFilePath();

    // The projects under "ProjectArray" of the data file's dictionary.
    static std::optional<QList<AWProjectPtr>> projectsFromDataFile(const QByteArray &data, QString *error = nullptr);
    static std::optional<QList<AWProjectPtr>> readDataFile(const QString &path, QString *error = nullptr);

    static std::optional<ProjectFile> projectFile(const QByteArray &data, QString *error = nullptr);
    static std::optional<ProjectFile> readProjectFile(const QString &path, QString *error = nullptr);

    // The preset dictionaries of the user default "CustomJobEvents"; entries that are not
    // dictionaries are skipped.
    static QList<QVariantMap> customJobEvents(const Defaults &defaults);

    // The first project whose former file path equals the path.
    static AWProjectPtr oldProjectForPath(const QString &path, const QList<AWProjectPtr> &projects);
};
