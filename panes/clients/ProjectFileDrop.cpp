#include "panes/clients/ProjectFileDrop.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "model/former/FormerProductImport.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/ProjectToDo.h"
#include "panes/PanesLogging.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Larger files are no project a user saved.
constexpr qint64 MaximumFileSize = 64 * 1024 * 1024;

bool projectFileName(const QString &path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    return file.isFile() && (suffix.isEmpty() || suffix == u"plist"_s || suffix == u"juvo"_s);
}

void renewIdentifiers(const QList<JobEventPtr> &events)
{
    for (const JobEventPtr &event : events) {
        if (!event)
            continue;
        event->setUniqueIdentifier(generateUniqueId());
        renewIdentifiers(event->children());
    }
}

// The stored project a file holds, read as untrusted; nothing when it holds none.
std::optional<QVariantMap> projectDictionary(const QString &path, QString *why)
{
    if (!projectFileName(path) || QFileInfo(path).size() > MaximumFileSize) {
        *why = u"not a project file"_s;
        return std::nullopt;
    }
    QString error;
    PropertyList::Limits limits = PropertyList::Limits::untrusted();
    limits.maxBytes = MaximumFileSize;
    const std::optional<QVariant> value = PropertyList::readFile(path, &error, limits);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        *why = error.isEmpty() ? u"no dictionary"_s : error;
        return std::nullopt;
    }
    QVariantMap dictionary = value->toMap();
    if (!dictionary.contains(u"projectName"_s) && !dictionary.contains(u"uniqueIdentifier"_s)) {
        *why = u"no project in it"_s;
        return std::nullopt;
    }
    *why = Project::storedFormError(dictionary);
    if (!why->isEmpty())
        return std::nullopt;
    return dictionary;
}

} // namespace

QString ProjectFileDrop::projectIdentifier(const QString &path)
{
    QString why;
    const std::optional<QVariantMap> dictionary = projectDictionary(path, &why);
    const QVariant identifier = dictionary ? dictionary->value(u"uniqueIdentifier"_s) : QVariant();
    return identifier.typeId() == QMetaType::QString ? identifier.toString() : QString();
}

ProjectPtr ProjectFileDrop::projectFromFile(const QString &path, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return ProjectPtr();
    };
    QString reason;
    const std::optional<QVariantMap> read = projectDictionary(path, &reason);
    if (!read)
        return refuse(reason);
    ProjectPtr project = Project::loadWithDictionary(*read);
    if (!project)
        return refuse(u"no project in it"_s);
    project->setUniqueIdentifier(generateUniqueId());
    renewIdentifiers(project->jobEvents());
    for (const ProjectToDoPtr &toDo : project->toDos()) {
        if (toDo)
            toDo->setUniqueIdentifier(generateUniqueId());
    }
    return project;
}

bool ProjectFileDrop::acceptsFiles(const QList<QUrl> &urls)
{
    return !urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); })
        && std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return projectFileName(url.toLocalFile()); });
}

int ProjectFileDrop::insertProjectsFromFiles(const QList<QUrl> &urls, const QString &clientIdentifier)
{
    int inserted = 0;
    for (const QUrl &url : urls) {
        QString why;
        const ProjectPtr project = url.isLocalFile() ? projectFromFile(url.toLocalFile(), &why) : nullptr;
        if (!project) {
            qCInfo(lcPanes).noquote() << "dropped file left out:" << url.toString() << why;
            continue;
        }
        project->setClientIdentifier(clientIdentifier);
        if (FormerImportHooks::current().insertProjectInClient(project, clientIdentifier))
            ++inserted;
    }
    if (inserted > 0)
        FormerImportHooks::current().writeClientsFile();
    return inserted;
}
