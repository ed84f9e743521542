/*
 * Turns files dropped on a client into new projects or documents of that client. The kind of a
 * drop is chosen from its suffix and whether it is a file or folder; a project file is then read
 * into a dictionary, checked and loaded, while a former project file or a document folder goes
 * through its own reader. Identifiers from a project dictionary or document are replaced after
 * loading, before anything is handed over. A file that fails is logged with a reason and the rest
 * go on.
 */
#include "panes/clients/ProjectFileDrop.h"

#include "foundation/io/SplicedFile.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/former/FormerProductData.h"
#include "model/former/FormerProductImport.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/ProjectToDo.h"
#include "network/client/NetClientController.h"
#include "panes/PanesLogging.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Larger files are no project a user saved.
constexpr qint64 MaximumFileSize = 64 * 1024 * 1024;

// An archived document's folder keeps its dictionary in this file, the stored document
// under this key, and what kind of document it is under the last.
const QString DocumentAttributesFile = u"Attributes"_s;
const QString DocumentDataKey = u"invoiceData"_s;
const QString DocumentTypeKey = u"activityType"_s;

enum class DroppedKind { None, Project, FormerProject, Document };

// Judges by file system and suffix alone, without opening anything, so a Project answer is only a
// candidate that readProjectFile still has to check. The suffix is compared in lower case:
// "Plan.JUVO" counts as "juvo". A path that names nothing existing gives None.
DroppedKind droppedKind(const QString &path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    if (file.isDir())
        return suffix == u"invoice"_s || suffix.isEmpty() ? DroppedKind::Document : DroppedKind::None;
    if (!file.isFile())
        return DroppedKind::None;
    if (suffix == FormerProductData::ProjectFileExtension)
        return DroppedKind::FormerProject;
    return suffix.isEmpty() || suffix == u"plist"_s || suffix == u"juvo"_s ? DroppedKind::Project : DroppedKind::None;
}

// Walks the whole tree, as a group's children carry identifiers of their own; renewing just the
// top level would leave the nested events sharing identifiers with the project the file came from.
void renewIdentifiers(const QList<JobEventPtr> &events)
{
    for (const JobEventPtr &event : events) {
        if (!event)
            continue;
        event->setUniqueIdentifier(generateUniqueId());
        renewIdentifiers(event->children());
    }
}

// Reads a property list whose top level must be a dictionary. The size is tested before reading,
// so an oversized file is never opened and is reported as "no dictionary". The reason pointer is
// written without a test and must not be null.
std::optional<QVariantMap> readDictionary(const QString &path, QString *why)
{
    QString error;
    PropertyList::Limits limits = PropertyList::Limits::untrusted();
    limits.maxBytes = MaximumFileSize;
    const std::optional<QVariant> value = QFileInfo(path).size() > MaximumFileSize ? std::nullopt : PropertyList::readFile(path, &error, limits);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        *why = error.isEmpty() ? u"no dictionary"_s : error;
        return std::nullopt;
    }
    return value->toMap();
}

// The former product's project file, dated from its data file when that lists it.
ProjectPtr formerProject(const QString &path, QString *why)
{
    const std::optional<FormerProductData::ProjectFile> file = FormerProductData::readProjectFile(path, why);
    if (!file)
        return nullptr;
    // The data file is optional: when it cannot be read, an empty list is passed and the project
    // is still made from its own file.
    const std::optional<QList<AWProjectPtr>> former = FormerProductData::readDataFile(FormerProductData::dataFilePath());
    return FormerProductImport::projectFromDictionaryOfOldTovakFile(*file, path, former.value_or(QList<AWProjectPtr>()));
}

// An archived invoice or estimate, under a fresh identifier, sent to the service for the
// client; false when the folder holds none.
bool insertDocument(const QString &folder, const QString &clientIdentifier, QString *why)
{
    const std::optional<QVariantMap> dictionary = readDictionary(QDir(folder).filePath(DocumentAttributesFile), why);
    if (!dictionary)
        return false;
    if (!dictionary->value(DocumentDataKey).isValid()) {
        *why = u"no document in it"_s;
        return false;
    }
    // Statements and reminders belong to the documents they list.
    const QString type = dictionary->value(DocumentTypeKey).toString();
    if (type == AccountActivity::ActivityTypeStatement || type == AccountActivity::ActivityTypeInvoiceReminder) {
        *why = u"a statement or reminder"_s;
        return false;
    }
    auto document = std::make_shared<ArchivedInvoice>();
    if (!document->loadWithDictionary(*dictionary, AllocationLinking::Copy, why))
        return false;
    // Set after loading, which would otherwise bring in the identifier stored in the folder.
    document->setUniqueIdentifier(generateUniqueId());
    // The gateway's answer is the result, so a document it does not take is not counted as made.
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    return document->isEstimate() ? gateway.setArchivedEstimate(document, clientIdentifier) : gateway.setArchivedInvoice(document, clientIdentifier);
}

} // namespace

std::optional<QVariantMap> ProjectFileDrop::readProjectFile(const QString &path, QString *why)
{
    QString reason;
    // Callers may pass no reason pointer, so the reasons are gathered in a local string and copied
    // out here only when one was given.
    const auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (droppedKind(path) != DroppedKind::Project)
        return refuse(u"not a project file"_s);
    // A save in place that a crash cut short is finished through the log beside the file.
    if (!SplicedFile::recover(path, &reason))
        return refuse(reason);
    // Read after the recovery, which may have completed the file's contents.
    const std::optional<QVariantMap> dictionary = readDictionary(path, &reason);
    if (!dictionary)
        return refuse(reason);
    // Either key is enough to go on; a dictionary with neither is some other property list. The
    // check of the stored form follows, so nothing reaches projectFromDictionary from here
    // unchecked.
    if (!dictionary->contains(u"projectName"_s) && !dictionary->contains(u"uniqueIdentifier"_s))
        return refuse(u"no project in it"_s);
    reason = Project::storedFormError(*dictionary);
    if (!reason.isEmpty())
        return refuse(reason);
    return dictionary;
}

ProjectPtr ProjectFileDrop::projectFromDictionary(const QVariantMap &dictionary)
{
    ProjectPtr project = Project::loadWithDictionary(dictionary);
    if (!project)
        return nullptr;
    project->setUniqueIdentifier(generateUniqueId());
    // Job events and to-dos have identifiers apart from the project's, so each set is renewed as
    // well.
    renewIdentifiers(project->jobEvents());
    for (const ProjectToDoPtr &toDo : project->toDos()) {
        if (toDo)
            toDo->setUniqueIdentifier(generateUniqueId());
    }
    return project;
}

bool ProjectFileDrop::acceptsFiles(const QList<QUrl> &urls)
{
    // One address that is not a local file refuses the whole drop, but a single fitting file is
    // enough to accept it. Dropping "a.juvo" with "b.png" is accepted, and insertFromFiles then
    // leaves out "b.png".
    return !urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); })
        && std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return droppedKind(url.toLocalFile()) != DroppedKind::None; });
}

bool ProjectFileDrop::insertProject(const ProjectPtr &project, const QString &clientIdentifier)
{
    // The project is used at once, so it must not be null. The clients file is written only after
    // the insertion succeeded.
    project->setClientIdentifier(clientIdentifier);
    if (!FormerImportHooks::current().insertProjectInClient(project, clientIdentifier))
        return false;
    FormerImportHooks::current().writeClientsFile();
    return true;
}

int ProjectFileDrop::insertFromFiles(const QList<QUrl> &urls, const QString &clientIdentifier)
{
    int made = 0;
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        // The reason an address without a local path keeps; the cases below put their own in its
        // place.
        QString why = u"not a local file"_s;
        bool taken = false;
        switch (path.isEmpty() ? DroppedKind::None : droppedKind(path)) {
        case DroppedKind::Project:
            if (const std::optional<QVariantMap> dictionary = readProjectFile(path, &why)) {
                const ProjectPtr project = projectFromDictionary(*dictionary);
                // From here the dictionary was readable, so a failure to load or insert is logged
                // under this reason.
                why = u"no project in it"_s;
                taken = project && FormerImportHooks::current().insertProjectInClient(project, clientIdentifier);
            }
            break;
        case DroppedKind::FormerProject:
            if (const ProjectPtr project = formerProject(path, &why))
                taken = FormerImportHooks::current().insertProjectInClient(project, clientIdentifier);
            break;
        case DroppedKind::Document:
            taken = insertDocument(path, clientIdentifier, &why);
            break;
        case DroppedKind::None:
            if (!path.isEmpty())
                why = u"not a project file"_s;
            break;
        }
        if (taken)
            ++made;
        else
            qCInfo(lcPanes).noquote() << "dropped file left out:" << url.toString() << why;
    }
    // Written once after the loop rather than once a file, and not at all when nothing was made.
    if (made > 0)
        FormerImportHooks::current().writeClientsFile();
    return made;
}
