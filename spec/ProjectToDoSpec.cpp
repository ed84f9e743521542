#include "spec/ProjectToDoSpec.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Ordering.h"
#include "model/ProjectToDo.h"
#include "spec/ConnectionHooks.h"
#include "spec/Logging.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString ProjectToDoSpec::ArchiveClassName = u"ProjectToDoSpec"_s;

namespace {

const QString NameKey = u"name"_s;
const QString NotesKey = u"notes"_s;
const QString DueDateKey = u"dueDate"_s;
const QString UniqueIdentifierKey = u"uniqueIdentifier"_s;
const QString AssignedToKey = u"assignedTo"_s;
const QString LastModifiedDateKey = u"lastModifiedDate"_s;
const QString CalEventIDKey = u"calEventID"_s;
const QString ProjectIdentifierKey = u"projectIdentifier"_s;
const QString PriorityKey = u"priority"_s;
const QString CompletedKey = u"completed"_s;
const QString HasDueDateKey = u"hasDueDate"_s;
const QString HasAlarmKey = u"hasAlarm"_s;
const QString DaysBeforeDueDateKey = u"daysBeforeDueDate"_s;
const QString ICalLinkTypeKey = u"iCalLinkType"_s;

const bool g_registered = (ProjectToDoSpec::registerArchiveClass(), true);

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
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectToDoSpec>(ArchiveClassName);
}

void ProjectToDoSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_name, NameKey);
    coder.encodeString(m_notes, NotesKey);
    coder.encodeDate(m_dueDate, DueDateKey);
    coder.encodeString(m_uniqueIdentifier, UniqueIdentifierKey);
    coder.encodeString(m_assignedTo, AssignedToKey);
    coder.encodeDate(m_lastModifiedDate, LastModifiedDateKey);
    coder.encodeString(m_calEventID, CalEventIDKey);
    coder.encodeString(m_projectIdentifier, ProjectIdentifierKey);
    coder.encodeInt(m_priority, PriorityKey);
    coder.encodeInt(m_completed, CompletedKey);
    coder.encodeInt(m_hasDueDate, HasDueDateKey);
    coder.encodeInt(m_hasAlarm, HasAlarmKey);
    coder.encodeInt(m_daysBeforeDueDate, DaysBeforeDueDateKey);
    coder.encodeInt(m_iCalLinkType, ICalLinkTypeKey);
}

bool ProjectToDoSpec::initWithCoder(KeyedUnarchiver &coder)
{
    const auto text = [&coder](const QString &key, QString &field) {
        if (coder.containsValueForKey(key))
            field = coder.decodeString(key);
    };
    const auto date = [&coder](const QString &key, QDateTime &field) {
        if (coder.containsValueForKey(key))
            field = coder.decodeDate(key);
    };
    const auto number = [&coder](const QString &key, auto &field) {
        if (coder.containsValueForKey(key))
            field = std::remove_reference_t<decltype(field)>(coder.decodeInt(key));
    };
    text(NameKey, m_name);
    text(NotesKey, m_notes);
    date(DueDateKey, m_dueDate);
    text(UniqueIdentifierKey, m_uniqueIdentifier);
    text(AssignedToKey, m_assignedTo);
    date(LastModifiedDateKey, m_lastModifiedDate);
    text(CalEventIDKey, m_calEventID);
    text(ProjectIdentifierKey, m_projectIdentifier);
    number(PriorityKey, m_priority);
    number(CompletedKey, m_completed);
    number(HasDueDateKey, m_hasDueDate);
    number(HasAlarmKey, m_hasAlarm);
    number(DaysBeforeDueDateKey, m_daysBeforeDueDate);
    number(ICalLinkTypeKey, m_iCalLinkType);
    return !coder.hasError();
}

QByteArray ProjectToDoSpec::data() const
{
    return KeyedArchiver::archivedData(*this);
}

ProjectToDoSpecPtr ProjectToDoSpec::initWithData(const QByteArray &data)
{
    QString error;
    auto toDo = std::dynamic_pointer_cast<ProjectToDoSpec>(KeyedUnarchiver::unarchivedObject(data, {ArchiveClassName}, &error));
    if (!toDo)
        qCWarning(lcSpec).noquote() << "cannot read a to-do copy:" << (error.isEmpty() ? u"not a to-do"_s : error);
    return toDo;
}

void ProjectToDoSpec::sendToDataService(const QVariant &value, const QString &key) const
{
    ConnectionHooks::current().toDoWithIdTakeValue(m_uniqueIdentifier, value, key, m_projectIdentifier);
}

void ProjectToDoSpec::setName(const QString &name) const
{
    sendToDataService(name, NameKey);
}

void ProjectToDoSpec::setNotes(const QString &notes) const
{
    sendToDataService(notes, NotesKey);
}

void ProjectToDoSpec::setPriority(uint priority) const
{
    sendToDataService(priority, PriorityKey);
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
    return ProjectToDo::nextPriorityAfter(int(m_priority));
}

ProjectToDoSpec::Comparison ProjectToDoSpec::comparisonNamed(const QString &name)
{
    static const auto table = Ordering::Table<ProjectToDoSpec>()
                                  .add(u"name"_s, &ProjectToDoSpec::m_name, &ProjectToDoSpec::name, Ordering::compareTextsAbsentFirst)
                                  .add(u"completed"_s, &ProjectToDoSpec::m_completed, &ProjectToDoSpec::completed, Ordering::natural)
                                  .add(u"priorityImage"_s, &ProjectToDoSpec::m_priority, &ProjectToDoSpec::priority, Ordering::natural);
    return table.named(name);
}

void ProjectToDoSpec::sortToDos(QList<ProjectToDoSpecPtr> &toDos, Comparison comparison)
{
    if (!comparison)
        return;
    std::stable_sort(toDos.begin(), toDos.end(), [comparison](const ProjectToDoSpecPtr &a, const ProjectToDoSpecPtr &b) { return comparison(*a, *b) < 0; });
}
