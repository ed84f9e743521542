#include "model/ProjectToDo.h"

#include "foundation/CalendarDate.h"
#include "foundation/ChangeNotifications.h"
#include "foundation/Clock.h"
#include "foundation/IdentifierRegistry.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/UniqueIdentifier.h"
#include "model/StoredForm.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString ProjectToDo::ArchiveClassName = u"ProjectToDo"_s;

namespace {
const QString NoPriorityImage = u"no_priority.tiff"_s;
const QString HighPriorityImage = u"high_priority.tiff"_s;
const QString MediumPriorityImage = u"medium_priority.tiff"_s;
const QString LowPriorityImage = u"low_priority.tiff"_s;
const QString AlertImage = u"alert_image.tif"_s;

const QString NameKey = u"name"_s;
const QString NotesKey = u"notes"_s;
const QString DueDateKey = u"dueDate"_s;
const QString AssignedToKey = u"assignedTo"_s;
const QString CompletedKey = u"completed"_s;
const QString PriorityKey = u"priority"_s;
const QString HasDueDateKey = u"hasDueDate"_s;
const QString HasAlarmKey = u"hasAlarm"_s;
const QString DaysBeforeDueDateKey = u"daysBeforeDueDate"_s;
const QString UniqueIdentifierKey = u"uniqueIdentifier"_s;
const QString LastModifiedDateKey = u"lastModifiedDate"_s;
const QString CalEventIDKey = u"calEventID"_s;
const QString ProjectIdentifierKey = u"projectIdentifier"_s;
const QString ICalLinkTypeKey = u"iCalLinkType"_s;

QString untitled()
{
    return QCoreApplication::translate("ProjectToDo", "Untitled");
}
} // namespace

ProjectToDo::ProjectToDo()
    : m_uniqueIdentifier(generateUniqueId())
    , m_dueDate(Clock::current().now())
    , m_name(untitled())
    , m_lastModifiedDate(Clock::current().now())
    , m_changeObserver(ChangeNotifications::PropertyValueChanged, this, [this](const Notification &) { objectChanged(); })
{
}

ProjectToDo::~ProjectToDo()
{
    toDosDict().remove(m_uniqueIdentifier, this);
}

IdentifierRegistry<ProjectToDo> &ProjectToDo::toDosDict()
{
    static IdentifierRegistry<ProjectToDo> table;
    return table;
}

void ProjectToDo::addProjectToDo(ProjectToDo *toDo)
{
    if (toDo)
        toDosDict().add(toDo->uniqueIdentifier(), toDo);
}

void ProjectToDo::removeProjectToDo(ProjectToDo *toDo)
{
    if (toDo)
        toDosDict().remove(toDo->uniqueIdentifier(), toDo);
}

ProjectToDo *ProjectToDo::projectToDoWithId(const QString &identifier)
{
    return toDosDict().find(identifier);
}

void ProjectToDo::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectToDo>(ArchiveClassName);
}

ProjectToDoPtr ProjectToDo::loadWithDictionary(const QVariantMap &dictionary)
{
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setName(dictionary.value(NameKey).toString());
    toDo->setNotes(dictionary.value(NotesKey).toString());
    toDo->setCompleted(dictionary.value(CompletedKey).toInt());
    toDo->setPriority(dictionary.value(PriorityKey).toInt());
    toDo->setHasDueDate(dictionary.value(HasDueDateKey).toInt());
    toDo->setAssignedTo(dictionary.value(AssignedToKey).toString());
    toDo->setHasAlarm(dictionary.value(HasAlarmKey).toInt());
    toDo->setDaysBeforeDueDate(dictionary.value(DaysBeforeDueDateKey).toInt());
    toDo->setCalEventID(dictionary.value(CalEventIDKey).toString());
    toDo->setProjectIdentifier(dictionary.value(ProjectIdentifierKey).toString());
    toDo->setICalLinkType(dictionary.value(ICalLinkTypeKey).toInt());
    if (dictionary.contains(UniqueIdentifierKey))
        toDo->setUniqueIdentifier(dictionary.value(UniqueIdentifierKey).toString());
    const QDateTime dueDate = CalendarDate::calendarDate(dictionary.value(DueDateKey).toDateTime());
    if (dueDate.isValid())
        toDo->setDueDate(dueDate);
    // The setters above stamped the to-do; the stored stamp wins.
    const QDateTime stamp = dictionary.value(LastModifiedDateKey).toDateTime();
    if (stamp.isValid())
        toDo->setLastModifiedDate(stamp);
    else if (!toDo->m_lastModifiedDate.isValid())
        toDo->setLastModifiedDate(Clock::current().now());
    return toDo;
}

QString ProjectToDo::storedFormError(const QVariantMap &dictionary)
{
    using StoredForm::Kind;
    return StoredForm::typeError(dictionary,
                                 {
                                     {NameKey, Kind::String},
                                     {NotesKey, Kind::String},
                                     {DueDateKey, Kind::Date},
                                     {AssignedToKey, Kind::String},
                                     {CompletedKey, Kind::Number},
                                     {PriorityKey, Kind::Number},
                                     {HasDueDateKey, Kind::Number},
                                     {HasAlarmKey, Kind::Number},
                                     {DaysBeforeDueDateKey, Kind::Number},
                                     {UniqueIdentifierKey, Kind::String},
                                     {LastModifiedDateKey, Kind::Date},
                                     {CalEventIDKey, Kind::String},
                                     {ProjectIdentifierKey, Kind::String},
                                     {ICalLinkTypeKey, Kind::Number},
                                 });
}

QVariantMap ProjectToDo::dictionary() const
{
    QVariantMap values;
    const auto insertText = [&values](const QString &key, const QString &text) {
        if (!text.isNull())
            values.insert(key, text);
    };
    insertText(NameKey, m_name);
    insertText(NotesKey, m_notes);
    if (m_dueDate.isValid())
        values.insert(DueDateKey, m_dueDate);
    insertText(AssignedToKey, m_assignedTo);
    values.insert(CompletedKey, m_completed);
    values.insert(PriorityKey, m_priority);
    values.insert(HasDueDateKey, m_hasDueDate);
    values.insert(HasAlarmKey, m_hasAlarm);
    values.insert(DaysBeforeDueDateKey, m_daysBeforeDueDate);
    values.insert(UniqueIdentifierKey, m_uniqueIdentifier);
    values.insert(LastModifiedDateKey, m_lastModifiedDate);
    insertText(CalEventIDKey, m_calEventID);
    insertText(ProjectIdentifierKey, m_projectIdentifier);
    values.insert(ICalLinkTypeKey, m_iCalLinkType);
    return values;
}

void ProjectToDo::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_name, NameKey);
    coder.encodeString(m_notes, NotesKey);
    coder.encodeString(m_uniqueIdentifier, UniqueIdentifierKey);
    coder.encodeDate(m_dueDate, DueDateKey);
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

bool ProjectToDo::initWithCoder(KeyedUnarchiver &coder)
{
    m_name = coder.decodeString(NameKey);
    m_notes = coder.decodeString(NotesKey);
    m_uniqueIdentifier = coder.decodeString(UniqueIdentifierKey);
    m_dueDate = coder.decodeDate(DueDateKey);
    m_assignedTo = coder.decodeString(AssignedToKey);
    m_lastModifiedDate = coder.decodeDate(LastModifiedDateKey);
    setCalEventID(coder.decodeString(CalEventIDKey));
    setProjectIdentifier(coder.decodeString(ProjectIdentifierKey));
    m_priority = int(coder.decodeInt(PriorityKey));
    m_completed = int(coder.decodeInt(CompletedKey));
    m_hasDueDate = int(coder.decodeInt(HasDueDateKey));
    m_hasAlarm = int(coder.decodeInt(HasAlarmKey));
    m_daysBeforeDueDate = int(coder.decodeInt(DaysBeforeDueDateKey));
    setICalLinkType(int(coder.decodeInt(ICalLinkTypeKey)));
    return !coder.hasError();
}

void ProjectToDo::setUniqueIdentifier(const QString &identifier)
{
    const bool registered = toDosDict().find(m_uniqueIdentifier) == this;
    if (registered)
        toDosDict().remove(m_uniqueIdentifier, this);
    m_uniqueIdentifier = identifier;
    if (registered)
        toDosDict().add(m_uniqueIdentifier, this);
}

void ProjectToDo::objectChanged()
{
    m_lastModifiedDate = Clock::current().now();
}

void ProjectToDo::didChangeValueForKey(const QString &key)
{
    notifyKeyedPropertyValueChanged(this, key);
}

void ProjectToDo::setDueDate(const QDateTime &date)
{
    m_dueDate = date;
    didChangeValueForKey(DueDateKey);
}

void ProjectToDo::setPriority(int priority)
{
    m_priority = priority;
    didChangeValueForKey(PriorityKey);
}

void ProjectToDo::setCompleted(int completed)
{
    m_completed = completed;
    didChangeValueForKey(CompletedKey);
}

void ProjectToDo::setHasDueDate(int hasDueDate)
{
    m_hasDueDate = hasDueDate;
    didChangeValueForKey(HasDueDateKey);
}

void ProjectToDo::setHasAlarm(int hasAlarm)
{
    m_hasAlarm = hasAlarm;
    didChangeValueForKey(HasAlarmKey);
}

void ProjectToDo::setDaysBeforeDueDate(int days)
{
    m_daysBeforeDueDate = days;
    didChangeValueForKey(DaysBeforeDueDateKey);
}

void ProjectToDo::setName(const QString &name)
{
    m_name = name;
    didChangeValueForKey(NameKey);
}

void ProjectToDo::setNotes(const QString &notes)
{
    m_notes = notes;
    didChangeValueForKey(NotesKey);
}

void ProjectToDo::setAssignedTo(const QString &assignedTo)
{
    m_assignedTo = assignedTo;
    didChangeValueForKey(AssignedToKey);
}

QString ProjectToDo::priorityImageFor(int priority)
{
    switch (priority) {
    case HighPriority:
        return HighPriorityImage;
    case MediumPriority:
        return MediumPriorityImage;
    case LowPriority:
        return LowPriorityImage;
    default:
        return NoPriorityImage;
    }
}

QString ProjectToDo::dueDateStatusImageFor(int completed, int hasDueDate, const QDateTime &dueDate)
{
    if (completed == 1 || hasDueDate == 0)
        return {};
    if (!(Clock::current().now() > dueDate))
        return {};
    return AlertImage;
}

int ProjectToDo::nextPriorityAfter(int priority)
{
    switch (priority) {
    case NoPriority:
        return LowPriority;
    case LowPriority:
        return MediumPriority;
    case MediumPriority:
        return HighPriority;
    default:
        return NoPriority;
    }
}

ProjectToDo::Comparison ProjectToDo::comparisonNamed(const QString &name)
{
    static const auto table = Ordering::Table<ProjectToDo>()
                                  .add(u"name"_s, &ProjectToDo::m_name, &ProjectToDo::name, Ordering::compareTexts)
                                  .add(u"assignedTo"_s, &ProjectToDo::m_assignedTo, &ProjectToDo::assignedTo, Ordering::compareTexts)
                                  .add(u"completed"_s, &ProjectToDo::m_completed, &ProjectToDo::completed, Ordering::natural)
                                  .add(u"priorityImage"_s, &ProjectToDo::m_priority, &ProjectToDo::priority, Ordering::natural);
    return table.named(name);
}
