// The requests that read and change a project's to-dos and its file cabinet. Both travel as
// keyed archives of the stored objects; every change reaches the requester and each other
// user who sees the project's client. The service's own windows push theirs to every
// connected client.

#include "network/service/ServerController.h"

#include "foundation/numbers/NumberVariant.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/NetLogging.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/PeerCabinet.h"
#include "network/service/ProjectWrites.h"
#include "network/service/ServerRequestLookups.h"

#include <climits>

namespace {

// The kinds of value a peer may give a key of a to-do or a file.
enum class CabinetValue { Text, Image, Date, Flag, Whole, Priority, FileAction };

// A boolean or floating-point value is turned away whatever isNumber says, so the integer 1 passes
// while true and 1.0 do not. The callers can then compare toLongLong results without a fraction
// having been rounded away first.
bool isWholeValue(const QVariant &value)
{
    const int type = value.typeId();
    return isNumber(value) && type != QMetaType::Bool && type != QMetaType::Float && type != QMetaType::Double;
}

// Checks the type first and then the range, without converting the value for the caller. Text and
// Image also let an invalid variant through, which stands for no value, whereas a date must be a
// QDateTime that is itself valid.
bool fitsCabinetValue(CabinetValue kind, const QVariant &value)
{
    switch (kind) {
    case CabinetValue::Text:
        return !value.isValid() || value.typeId() == QMetaType::QString;
    case CabinetValue::Image:
        return !value.isValid() || value.typeId() == QMetaType::QByteArray;
    case CabinetValue::Date:
        return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
    case CabinetValue::Flag:
        // A flag may come as a boolean or as a whole number: true, 0 and 1 pass, 2 and -1 fail.
        // The boolean needs its own test because isWholeValue refuses it.
        return value.typeId() == QMetaType::Bool || (isWholeValue(value) && (value.toLongLong() == 0 || value.toLongLong() == 1));
    case CabinetValue::Whole:
        // The comparison is made in 64 bits, before anything could narrow the number to an int:
        // 2147483647 passes, 2147483648 and -1 are refused.
        return isWholeValue(value) && value.toLongLong() >= 0 && value.toLongLong() <= INT_MAX;
    case CabinetValue::Priority:
        // This relies on NoPriority being the lowest and LowPriority the highest of the priority
        // numbers. A priority added outside that range would be refused until these bounds change.
        return isWholeValue(value) && value.toLongLong() >= ProjectToDo::NoPriority && value.toLongLong() <= ProjectToDo::LowPriority;
    case CabinetValue::FileAction: {
        if (!isWholeValue(value))
            return false;
        const qint64 action = value.toLongLong();
        // The permitted actions are compared one by one rather than as a range, so a new action
        // stays refused until it is named here.
        return action == AssociatedFile::CreateJobEventAndStartTimer || action == AssociatedFile::StartTimerOnSelectedJobEvent
            || action == qint64(AssociatedFile::OpenFileOnly);
    }
    }
    // Reached only by a kind that has no case above, which is then refused.
    return false;
}

// The keys a peer may change on a to-do. Identity, owner and the change stamp are the
// service's own.
const QHash<QString, CabinetValue> &toDoPeerKeys()
{
    namespace K = ProjectToDoKeys;
    // Built on the first call and shared afterwards. The table is a list of what is permitted:
    // fitsCabinetKey refuses a key that is missing here, so a new to-do property stays closed to
    // peers until it is entered with its kind.
    static const QHash<QString, CabinetValue> keys{
        {K::Name, CabinetValue::Text},          {K::Notes, CabinetValue::Text},        {K::AssignedTo, CabinetValue::Text},
        {K::CalEventID, CabinetValue::Text},    {K::DueDate, CabinetValue::Date},      {K::Completed, CabinetValue::Flag},
        {K::HasDueDate, CabinetValue::Flag},    {K::HasAlarm, CabinetValue::Flag},     {K::DaysBeforeDueDate, CabinetValue::Whole},
        {K::ICalLinkType, CabinetValue::Whole}, {K::Priority, CabinetValue::Priority},
    };
    return keys;
}

// The keys a peer may change on a file of the cabinet; its identifier is the service's.
const QHash<QString, CabinetValue> &filePeerKeys()
{
    // The names are the keys handed on to valueForKey and takeValueForKey, so they have to match
    // the stored file's own spelling exactly.
    static const QHash<QString, CabinetValue> keys{
        {QStringLiteral("path"), CabinetValue::Text},           {QStringLiteral("fileName"), CabinetValue::Text},
        {QStringLiteral("nameOfJobEvent"), CabinetValue::Text}, {QStringLiteral("symbolicLink"), CabinetValue::Text},
        {QStringLiteral("image"), CabinetValue::Image},         {QStringLiteral("modificationDate"), CabinetValue::Date},
        {QStringLiteral("expanded"), CabinetValue::Flag},       {QStringLiteral("action"), CabinetValue::FileAction},
    };
    return keys;
}

// An unknown key fails before its value is looked at. The order of the two tests matters, since
// the iterator may be dereferenced only when the key was found.
bool fitsCabinetKey(const QHash<QString, CabinetValue> &keys, const QString &key, const QVariant &value)
{
    const auto it = keys.constFind(key);
    return it != keys.cend() && fitsCabinetValue(*it, value);
}

// The stored to-do of the project with that identifier; a to-do of another project is not it.
ProjectToDoPtr projectToDo(const Project &project, const QString &identifier)
{
    // Searches the project's own list, unlike the lookup in insertToDo, which asks for the
    // identifier without naming a project.
    return objectWithIdentifier(project.toDos(), identifier);
}

// A file of the project's cabinet or inside one of its folders.
AssociatedFilePtr projectFile(const Project &project, const QString &identifier)
{
    // The lookup by identifier knows nothing of projects, so a file found here may belong to
    // another one. The steps below settle that before the file is handed out.
    AssociatedFilePtr file = identifier.isEmpty() ? nullptr : AssociatedFile::associatedFileForId(identifier);
    if (!file)
        return nullptr;
    // Only the outermost entries stand in the project's list, so membership is decided by climbing
    // to the top. For a file in folder B inside folder A, the climb ends at A; if the project
    // lists A, the nested file is returned, not A.
    const AssociatedFile *top = file.get();
    while (top->parent())
        top = top->parent();
    return indexOfObjectWithIdentifier(project.associatedFiles(), top->uniqueIdentifier()) >= 0 ? file : nullptr;
}

} // namespace

// The handlers that write to the project share one order: find the project, read and check what
// was sent, make the ProjectWrites::Change, alter the objects in memory, write, and only then tell
// the clients. The write is given a closure that reverses the alteration, so memory and file stay
// in step when it fails, and nobody hears of a change that was not kept. A new handler should keep
// this order.
void ServerController::registerToDoRequests()
{
    namespace Ops = NetServerOps;
    m_dispatch.handle<Ops::toDosForProjectWithId>([](NetRequestContext &, const QString &projectId) {
        const ProjectPtr project = requestedProject(projectId);
        // An unknown project gives empty data, where a known project without to-dos gives an
        // archive of an empty list.
        return project ? KeyedArchiver::archivedObjects(project->toDos()) : QByteArray();
    });

    m_dispatch.handle<Ops::insertToDo>([this](NetRequestContext &context, const QByteArray &data, qint64 index, const QString &projectId, const QString &) {
        const ProjectPtr project = requestedProject(projectId);
        const ProjectToDoPtr toDo = project ? PeerCabinet::toDo(data) : nullptr;
        // A null to-do covers both an unknown project and data that does not read. The identifier
        // must be new among the to-dos of all projects, not just this one, because the lookup
        // takes no project.
        if (!toDo || toDo->uniqueIdentifier().isEmpty() || ProjectToDo::projectToDoWithId(toDo->uniqueIdentifier())) {
            qCInfo(lcNetServer) << "server: refused a to-do that is not new to project" << projectId;
            return false;
        }
        // Tested while nothing has been altered yet, so a refusal here needs no undoing.
        if (!PeerCabinet::storableInList(toDo->dictionary()))
            return false;
        // The to-do belongs where it is inserted, whatever project the copy named.
        toDo->setProjectIdentifier(project->uniqueIdentifier());
        const qsizetype count = project->toDos().size();
        // An index outside the list means the end. With three to-dos, -1 and 7 both become 3,
        // while 1 and 3 are used as sent.
        const qsizetype position = index < 0 || index > count ? count : qsizetype(index);
        // Made before the list is touched, as in the other handlers that write.
        ProjectWrites::Change change(*project);
        project->insertInToDos(toDo, position);
        // The closure holds the resolved position, not the index that was asked for, so it takes
        // the to-do out exactly where it went in.
        if (!change.write([project, toDo, position] { project->removeInToDos(toDo, position); }))
            return false;
        // The archive is made afresh from the to-do because its project identifier was set above;
        // the bytes that were sent may still name another project. The resolved position goes with
        // it, so the receivers insert at the same place.
        EveryClientProxy(*this, context, project->clientIdentifier()).insertToDo(KeyedArchiver::archivedData(*toDo), position);
        return true;
    });

    // The copy that was sent serves only to name the to-do by its identifier. The index argument
    // is ignored, and the position comes from the stored list, so a client whose order is out of
    // date still removes the right one.
    m_dispatch.handle<Ops::removeToDo>([this](NetRequestContext &context, const QByteArray &data, qint64, const QString &projectId, const QString &) {
        const ProjectPtr project = requestedProject(projectId);
        const ProjectToDoPtr sent = project ? PeerCabinet::toDo(data) : nullptr;
        const ProjectToDoPtr stored = sent ? projectToDo(*project, sent->uniqueIdentifier()) : nullptr;
        if (!stored)
            return false;
        // Position and archive are both taken before the removal: afterwards the list no longer
        // holds the to-do, yet the undo closure and the message to the clients need its old place.
        const qsizetype position = project->toDos().indexOf(stored);
        const QByteArray archive = KeyedArchiver::archivedData(*stored);
        ProjectWrites::Change change(*project);
        project->removeInToDos(stored, position);
        if (!change.write([project, stored, position] { project->insertInToDos(stored, position); }))
            return false;
        EveryClientProxy(*this, context, project->clientIdentifier()).removeToDo(archive, position);
        return true;
    });

    // Sets one key of one to-do. The checks run from the cheapest question to the value itself,
    // and a project, to-do, key or value that does not fit ends in false with nothing altered.
    m_dispatch.handle<Ops::toDoWithId>(
        [this](NetRequestContext &context, const QString &toDoId, const QVariant &value, const QString &key, const QString &projectId, const QString &) {
            const ProjectPtr project = requestedProject(projectId);
            const ProjectToDoPtr toDo = project ? projectToDo(*project, toDoId) : nullptr;
            // The value stands in the to-do's dictionary, in the project's list of them.
            if (!toDo || !fitsCabinetKey(toDoPeerKeys(), key, value) || !PeerCabinet::storableInList(value, 1))
                return false;
            // Read before the new value goes in, as this is what the undo closure puts back.
            const QVariant former = toDo->valueForKey(key);
            ProjectWrites::Change change(*project);
            // The order of the two conditions counts: when the to-do does not take the value,
            // nothing is written and no undo runs. Only a value taken but not written is reversed.
            if (!toDo->takeValueForKey(value, key) || !change.write([toDo, former, key] { toDo->takeValueForKey(former, key); }))
                return false;
            // The clients receive the whole to-do rather than the one key, so anything else that
            // changed along with the value arrives too.
            EveryClientProxy(*this, context, project->clientIdentifier()).replaceToDoWithId(toDoId, KeyedArchiver::archivedData(*toDo));
            return true;
        });

    // Only the order in memory changes; the file follows with the project's next change.
    m_dispatch.handle<Ops::sortProjectToDosWithKey>([](NetRequestContext &, const QString &key, const QString &projectId, const QString &) {
        // An unknown project is passed over in silence, since this request has no answer to give.
        if (const ProjectPtr project = requestedProject(projectId))
            project->sortToDosWithKey(key);
    });

    m_dispatch.handle<Ops::associatedFilesForProjectWithId>([](NetRequestContext &, const QString &projectId) {
        const ProjectPtr project = requestedProject(projectId);
        // The list holds the outermost files and folders, the same one that projectFile checks a
        // nested file's top folder against.
        return project ? KeyedArchiver::archivedObjects(project->associatedFiles()) : QByteArray();
    });

    m_dispatch.handle<Ops::insertAssociatedFile>(
        [this](NetRequestContext &context, const QByteArray &data, qint64 index, const QString &projectId, const QString &) {
            const ProjectPtr project = requestedProject(projectId);
            const AssociatedFilePtr file = project ? PeerCabinet::file(data) : nullptr;
            // As with to-dos, the identifier must be unknown everywhere, not merely in this
            // project. Otherwise projectFile, which looks a file up by identifier alone, could not
            // tell two files apart.
            if (!file || file->uniqueIdentifier().isEmpty() || AssociatedFile::associatedFileForId(file->uniqueIdentifier())) {
                qCInfo(lcNetServer) << "server: refused a file that is not new to project" << projectId;
                return;
            }
            if (!PeerCabinet::storableInList(file->dictionary()))
                return;
            const qsizetype count = project->associatedFiles().size();
            // The same rule as for to-dos: with two files, -1 or 5 appends at 2.
            const qsizetype position = index < 0 || index > count ? count : qsizetype(index);
            ProjectWrites::Change change(*project);
            // The file is entered in two places, in AssociatedFile's own record and in the
            // project's list. Both are needed, because projectFile consults the one and then the
            // other, so takeBack has to leave both, in reverse order.
            AssociatedFile::addAssociatedFile(file);
            project->insertInAssociatedFiles(file, position);
            const auto takeBack = [project, file, position] {
                project->removeInAssociatedFiles(file, position);
                AssociatedFile::removeAssociatedFile(file);
            };
            // Unlike insertToDo, this passes on the bytes as they were sent, since the handler has
            // not altered the file; only the position is the resolved one.
            if (change.write(takeBack))
                EveryClientProxy(*this, context, project->clientIdentifier()).insertAssociatedFile(data, position, projectId);
        });

    m_dispatch.handle<Ops::removeAssociatedFile>([this](NetRequestContext &context, const QByteArray &data, qint64, const QString &projectId, const QString &) {
        const ProjectPtr project = requestedProject(projectId);
        const AssociatedFilePtr sent = project ? PeerCabinet::file(data) : nullptr;
        // Searches the outermost entries only. A file inside a folder gives -1 and is left alone,
        // although associatedFileWithId can change such a file.
        const qsizetype position = sent ? indexOfObjectWithIdentifier(project->associatedFiles(), sent->uniqueIdentifier()) : -1;
        if (position < 0)
            return;
        // The stored object, not the copy that was sent, is what gets archived, removed and, if
        // need be, put back. It has to be fetched while the position still points at it.
        const AssociatedFilePtr stored = project->associatedFiles().at(position);
        const QByteArray archive = KeyedArchiver::archivedData(*stored);
        ProjectWrites::Change change(*project);
        AssociatedFile::removeAssociatedFile(stored);
        project->removeInAssociatedFiles(stored, position);
        // Restores both places the file was taken from, at its old position, so that it can be
        // found by identifier again.
        const auto takeBack = [project, stored, position] {
            AssociatedFile::addAssociatedFile(stored);
            project->insertInAssociatedFiles(stored, position);
        };
        if (change.write(takeBack))
            EveryClientProxy(*this, context, project->clientIdentifier()).removeAssociatedFile(archive, position);
    });

    m_dispatch.handle<Ops::associatedFileWithId>(
        [this](NetRequestContext &context, const QString &fileId, const QVariant &value, const QString &key, const QString &projectId, const QString &) {
            const ProjectPtr project = requestedProject(projectId);
            // projectFile also finds files nested in folders, so a key can be set at any depth of
            // the cabinet.
            const AssociatedFilePtr file = project ? projectFile(*project, fileId) : nullptr;
            if (!file || !fitsCabinetKey(filePeerKeys(), key, value) || !PeerCabinet::storableInList(value, 1))
                return;
            const QVariant former = file->valueForKey(key);
            ProjectWrites::Change change(*project);
            // As for a to-do, a value that is not taken causes no write, and a failed write
            // restores the former value. The clients are told only when both succeed.
            if (file->takeValueForKey(value, key) && change.write([file, former, key] { file->takeValueForKey(former, key); }))
                EveryClientProxy(*this, context, project->clientIdentifier()).replaceAssociatedFileWithId(fileId, KeyedArchiver::archivedData(*file));
        });
}

// Only sends: the to-do is neither altered nor written here. The index matters for an added or a
// deleted to-do; a changed one is named by its identifier, and the index is ignored.
void ServerController::pushToDoToAllUsers(ToDoChange change, const ProjectToDo &toDo, qint64 index)
{
    const QByteArray archive = KeyedArchiver::archivedData(toDo);
    // Only the users who see the to-do's client are told; the change has no requester.
    const ProjectPtr project = requestedProject(toDo.projectIdentifier());
    // When the to-do's project is not found, the client identifier handed over is empty.
    const EveryClientProxy seeing = EveryClientProxy::others(*this, NetRequestContext{}, project ? project->clientIdentifier() : QString());
    switch (change) {
    case ToDoChange::Added:
        seeing.insertToDo(archive, index);
        break;
    case ToDoChange::Deleted:
        seeing.removeToDo(archive, index);
        break;
    case ToDoChange::Changed:
        seeing.replaceToDoWithId(toDo.uniqueIdentifier(), archive);
        break;
    }
}
