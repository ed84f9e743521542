/*
 * Turns the bytes of a former archive into typed objects in three steps: the file is read under a
 * size limit, unarchived into a root dictionary with the allowed classes, and its lists are
 * checked element by element. The data file and the single project file share these steps and
 * differ in the keys they take from the root. A step that fails hands back nothing, which ends the
 * reading. The presets take another way, straight from the preferences.
 */
#include "model/former/FormerProductData.h"
#include "foundation/Error.h"

#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"
#include "model/former/FormerCalendarDate.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

const QString FormerProductData::DataFileName = u"Tovak Data"_s;
const QString FormerProductData::ProjectFileExtension = u"tovak"_s;
const QString FormerProductData::CustomJobEventsKey = u"CustomJobEvents"_s;

namespace {

const QString ProjectArrayKey = u"ProjectArray"_s;
const QString ProjectPropertiesKey = u"ProjectProperties"_s;
const QString EventObjectKey = u"EventObject"_s;
const QString RootKey = u"root"_s;
// The former product's data file of a long working life stays well below this.
constexpr qint64 MaximumFileSize = 256 * 1024 * 1024;

std::optional<QVariantMap> rootDictionary(const QByteArray &data, QString *error)
{
    // The registration has to come before the unarchiving, which makes objects from the class
    // names found in the data.
    AWProject::registerArchiveClass();
    const auto root = KeyedUnarchiver::unarchivedValue(data, error, FormerProductData::allowedClasses());
    if (!root)
        return std::nullopt;
    if (root->typeId() != QMetaType::QVariantMap) {
        failWithText(error, u"the archive holds no dictionary"_s);
        return std::nullopt;
    }
    return root->toMap();
}

// A missing key gives an empty list, while a value of the wrong kind or a single foreign element
// refuses the whole list. With two events followed by a text, for example, the cast of the third
// item yields null and nothing is returned, not the two good ones.
template<class T>
std::optional<QList<std::shared_ptr<T>>> objectList(const QVariant &value, const QString &key, QString *error)
{
    QList<std::shared_ptr<T>> objects;
    if (!value.isValid())
        return objects;
    if (value.typeId() != QMetaType::QVariantList) {
        failWithText(error, u"\"%1\" is not a list"_s.arg(key));
        return std::nullopt;
    }
    for (const QVariant &item : value.toList()) {
        auto typed = std::dynamic_pointer_cast<T>(item.value<ArchivablePtr>());
        if (!typed) {
            failWithText(error, u"\"%1\" holds something other than %2"_s.arg(key, T::ArchiveClassName));
            return std::nullopt;
        }
        objects.append(typed);
    }
    return objects;
}

std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failWithText(error, file.errorString());
        return std::nullopt;
    }
    // Checked before the reading, so that an oversized file is not loaded into memory; a file of
    // exactly 268435456 bytes still passes.
    if (file.size() > MaximumFileSize) {
        failWithText(error, u"%1 is too large"_s.arg(path));
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

QStringList FormerProductData::allowedClasses()
{
    return {AWProject::ArchiveClassName, AWJobEvent::ArchiveClassName, FormerCalendarDate::ArchiveClassName};
}

QString FormerProductData::dataFilePath()
{
    // The generic location carries no application name, so the path does not depend on what this
    // program calls itself.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(u"ZYR Software/"_s + DataFileName);
}

std::optional<QList<AWProjectPtr>> FormerProductData::projectsFromDataFile(const QByteArray &data, QString *error)
{
    const auto root = rootDictionary(data, error);
    if (!root)
        return std::nullopt;
    return objectList<AWProject>(root->value(ProjectArrayKey), ProjectArrayKey, error);
}

std::optional<QList<AWProjectPtr>> FormerProductData::readDataFile(const QString &path, QString *error)
{
    const auto data = readFile(path, error);
    return data ? projectsFromDataFile(*data, error) : std::nullopt;
}

std::optional<FormerProductData::ProjectFile> FormerProductData::projectFile(const QByteArray &data, QString *error)
{
    const auto root = rootDictionary(data, error);
    if (!root)
        return std::nullopt;
    const QVariant properties = root->value(ProjectPropertiesKey);
    // Missing properties are accepted: an invalid value becomes an empty map further down, and the
    // importer then falls back to its zero and empty values.
    if (properties.isValid() && properties.typeId() != QMetaType::QVariantMap) {
        failWithText(error, u"\"%1\" is not a dictionary"_s.arg(ProjectPropertiesKey));
        return std::nullopt;
    }
    const auto events = objectList<AWJobEvent>(root->value(EventObjectKey), EventObjectKey, error);
    if (!events)
        return std::nullopt;
    return ProjectFile{properties.toMap(), *events};
}

std::optional<FormerProductData::ProjectFile> FormerProductData::readProjectFile(const QString &path, QString *error)
{
    const auto data = readFile(path, error);
    return data ? projectFile(*data, error) : std::nullopt;
}

QList<QVariantMap> FormerProductData::customJobEvents(const Defaults &defaults)
{
    QList<QVariantMap> presets;
    for (const QVariant &entry : defaults.arrayForKey(CustomJobEventsKey)) {
        if (entry.typeId() == QMetaType::QVariantMap)
            presets.append(entry.toMap());
        else
            qCInfo(lcModel) << "skipping a former job event preset that is not a dictionary";
    }
    return presets;
}

// Compares the paths as exact text, with no normalising: a file that was moved or renamed since
// finds no project and gives null.
AWProjectPtr FormerProductData::oldProjectForPath(const QString &path, const QList<AWProjectPtr> &projects)
{
    for (const AWProjectPtr &project : projects) {
        if (project->projectURL() == path)
            return project;
    }
    return nullptr;
}
