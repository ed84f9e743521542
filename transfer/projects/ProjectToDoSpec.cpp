/*
 * Fills, archives, restores and sorts the copy of a project's to-do. Values enter either from a
 * ProjectToDo or from an archive read over the defaults of a new to-do. Edits of name, notes and
 * priority go the other way: they are passed to the data service with the to-do's and the
 * project's identifiers, and the fields here stay untouched.
 */
#include "transfer/projects/ProjectToDoSpec.h"

#include "foundation/objects/Ordering.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "transfer/Logging.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace ToDoK = ProjectToDoKeys;

const QString ProjectToDoSpec::ArchiveClassName = u"ProjectToDoSpec"_s;

namespace {

// Registers the class while the program starts, before an archive has to be read. It must stay
// below ArchiveClassName, because objects in one source file are initialized in order and the
// registration uses that name.
const bool g_projectToDoSpecRegistered = (ProjectToDoSpec::registerArchiveClass(), true);

} // namespace

ProjectToDoSpec::ProjectToDoSpec()
{
    setValuesFromProjectToDo(ProjectToDo());
}

ProjectToDoSpec::ProjectToDoSpec(const ProjectToDo &toDo)
{
    setValuesFromProjectToDo(toDo);
}

void ProjectToDoSpec::setValuesFromProjectToDo(const ProjectToDo &toDo)
{
    m_notes = toDo.notes();
    m_name = toDo.name();
    m_uniqueIdentifier = toDo.uniqueIdentifier();
    m_dueDate = toDo.dueDate();
    m_assignedTo = toDo.assignedTo();
    m_lastModifiedDate = toDo.lastModifiedDate();
    // Negative priorities become 0. Without the clamp, -1 would turn into the largest unsigned
    // value.
    m_priority = uint(std::max(0, toDo.priority()));
    m_completed = toDo.completed();
    m_hasDueDate = toDo.hasDueDate();
    m_hasAlarm = toDo.hasAlarm();
    m_daysBeforeDueDate = toDo.daysBeforeDueDate();
    setCalEventID(toDo.calEventID());
    setProjectIdentifier(toDo.projectIdentifier());
    setICalLinkType(toDo.iCalLinkType());
}

void ProjectToDoSpec::registerArchiveClass()
{
    // The check makes repeated calls harmless, so other code may call this without knowing whether
    // the startup registration has run.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectToDoSpec>(ArchiveClassName);
}

void ProjectToDoSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    ToDoK::encode(coder, *this);
}

bool ProjectToDoSpec::initWithCoder(KeyedUnarchiver &coder)
{
    // The key is tested first because a missing one must leave the default from the constructor in
    // place.
    const auto text = [&coder](const QString &key, QString &field) {
        if (coder.containsValueForKey(key))
            field = coder.decodeString(key);
    };
    // Without a date the copy keeps the one it was made with, as the to-do does, so that
    // what it writes reads back the same.
    const auto date = [&coder](const QString &key, QDateTime &field) {
        if (coder.containsValueForKey(key))
            if (const QDateTime value = coder.decodeDate(key); value.isValid())
                field = value;
    };
    // The cast follows the type of the field passed in, so one helper serves the unsigned priority
    // and the signed counts and flags.
    const auto number = [&coder](const QString &key, auto &field) {
        if (coder.containsValueForKey(key))
            field = std::remove_reference_t<decltype(field)>(coder.decodeInt(key));
    };
    text(ToDoK::Name, m_name);
    text(ToDoK::Notes, m_notes);
    date(ToDoK::DueDate, m_dueDate);
    text(ToDoK::UniqueIdentifier, m_uniqueIdentifier);
    text(ToDoK::AssignedTo, m_assignedTo);
    date(ToDoK::LastModifiedDate, m_lastModifiedDate);
    text(ToDoK::CalEventID, m_calEventID);
    text(ToDoK::ProjectIdentifier, m_projectIdentifier);
    number(ToDoK::Priority, m_priority);
    number(ToDoK::Completed, m_completed);
    number(ToDoK::HasDueDate, m_hasDueDate);
    number(ToDoK::HasAlarm, m_hasAlarm);
    number(ToDoK::DaysBeforeDueDate, m_daysBeforeDueDate);
    number(ToDoK::ICalLinkType, m_iCalLinkType);
    // Errors are checked once, after all fields. When this returns false some fields may already
    // hold archived values, so the object should be discarded.
    return !coder.hasError();
}

QByteArray ProjectToDoSpec::data() const
{
    return KeyedArchiver::archivedData(*this);
}

ProjectToDoSpecPtr ProjectToDoSpec::initWithData(const QByteArray &data)
{
    QString error;
    // The cast gives null both when reading failed and when the archive holds another class. An
    // empty error text points to the second case, hence the fallback wording in the log.
    auto toDo = std::dynamic_pointer_cast<ProjectToDoSpec>(KeyedUnarchiver::unarchivedObject(data, {ArchiveClassName}, &error));
    if (!toDo)
        qCWarning(lcSpec).noquote() << "cannot read a to-do copy:" << (error.isEmpty() ? u"not a to-do"_s : error);
    return toDo;
}

void ProjectToDoSpec::sendToDataService(const QVariant &value, const QString &key) const
{
    // The project identifier goes along with the to-do's own, so both must be set for the change
    // to reach the right to-do.
    ConnectionHooks::current().toDoWithIdTakeValue(m_uniqueIdentifier, value, key, m_projectIdentifier);
}

void ProjectToDoSpec::setName(const QString &name) const
{
    sendToDataService(name, ToDoK::Name);
}

void ProjectToDoSpec::setNotes(const QString &notes) const
{
    sendToDataService(notes, ToDoK::Notes);
}

void ProjectToDoSpec::setPriority(uint priority) const
{
    sendToDataService(priority, ToDoK::Priority);
}

QString ProjectToDoSpec::priorityImage() const
{
    return ProjectToDo::priorityImageFor(int(m_priority));
}

QString ProjectToDoSpec::dueDateStatusImage() const
{
    return ProjectToDo::dueDateStatusImageFor(m_completed, m_hasDueDate, m_dueDate);
}

int ProjectToDoSpec::nextPriority() const
{
    // Only computes the following priority; setPriority has to be called to request it.
    return ProjectToDo::nextPriorityAfter(int(m_priority));
}

ProjectToDoSpec::Comparison ProjectToDoSpec::comparisonNamed(const QString &name)
{
    // Each entry ties a name to a field, its getter and the way two values compare. Ordering by
    // priority image uses the priority number, not the image's name.
    static const auto table = Ordering::Table<ProjectToDoSpec>()
                                  .add(ToDoK::Name, &ProjectToDoSpec::m_name, &ProjectToDoSpec::name, Ordering::compareTextsAbsentFirst)
                                  .add(ToDoK::Completed, &ProjectToDoSpec::m_completed, &ProjectToDoSpec::completed, Ordering::natural)
                                  .add(ToDoK::PriorityImage, &ProjectToDoSpec::m_priority, &ProjectToDoSpec::priority, Ordering::natural);
    return table.named(name);
}

void ProjectToDoSpec::sortToDos(QList<ProjectToDoSpecPtr> &toDos, Comparison comparison)
{
    // An empty comparison, as comparisonNamed returns for an unknown name, leaves the list as it
    // is; calling it would throw or crash.
    if (!comparison)
        return;
    std::stable_sort(toDos.begin(), toDos.end(), [comparison](const ProjectToDoSpecPtr &a, const ProjectToDoSpecPtr &b) { return comparison(*a, *b) < 0; });
}
