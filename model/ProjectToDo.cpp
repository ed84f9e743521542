#include "model/ProjectToDo.h"

#include "foundation/CalendarDate.h"
#include "foundation/ChangeNotifications.h"
#include "foundation/Clock.h"
#include "foundation/IdentifierRegistry.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/UniqueIdentifier.h"
#include "model/ProjectToDoKeys.h"
#include "model/StoredDictionary.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace K = ProjectToDoKeys;

const QString ProjectToDo::ArchiveClassName = u"ProjectToDo"_s;

namespace {
const QString NoPriorityImage = u"no_priority.tiff"_s;
const QString HighPriorityImage = u"high_priority.tiff"_s;
const QString MediumPriorityImage = u"medium_priority.tiff"_s;
const QString LowPriorityImage = u"low_priority.tiff"_s;
const QString AlertImage = u"alert_image.tif"_s;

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
    const StoredDictionary stored(dictionary, "ProjectToDo");
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setName(stored.string(K::Name));
    toDo->setNotes(stored.string(K::Notes));
    toDo->setCompleted(int(stored.integer(K::Completed)));
    toDo->setPriority(int(stored.integer(K::Priority)));
    toDo->setHasDueDate(int(stored.integer(K::HasDueDate)));
    toDo->setAssignedTo(stored.string(K::AssignedTo));
    toDo->setHasAlarm(int(stored.integer(K::HasAlarm)));
    toDo->setDaysBeforeDueDate(int(stored.integer(K::DaysBeforeDueDate)));
    toDo->setCalEventID(stored.string(K::CalEventID));
    toDo->setProjectIdentifier(stored.string(K::ProjectIdentifier));
    toDo->setICalLinkType(int(stored.integer(K::ICalLinkType)));
    if (stored.contains(K::UniqueIdentifier))
        toDo->setUniqueIdentifier(stored.string(K::UniqueIdentifier));
    const QDateTime dueDate = CalendarDate::calendarDate(stored.date(K::DueDate));
    if (dueDate.isValid())
        toDo->setDueDate(dueDate);
    // The setters above stamped the to-do; the stored stamp wins.
    const QDateTime stamp = stored.date(K::LastModifiedDate);
    if (stamp.isValid())
        toDo->setLastModifiedDate(stamp);
    else if (!toDo->m_lastModifiedDate.isValid())
        toDo->setLastModifiedDate(Clock::current().now());
    return toDo;
}

QString ProjectToDo::storedFormError(const QVariantMap &dictionary)
{
    return StoredForm::typeError(dictionary, K::Stored);
}

QVariantMap ProjectToDo::dictionary() const
{
    QVariantMap values;
    const auto insertText = [&values](const QString &key, const QString &text) {
        if (!text.isNull())
            values.insert(key, text);
    };
    insertText(K::Name, m_name);
    insertText(K::Notes, m_notes);
    if (m_dueDate.isValid())
        values.insert(K::DueDate, m_dueDate);
    insertText(K::AssignedTo, m_assignedTo);
    values.insert(K::Completed, m_completed);
    values.insert(K::Priority, m_priority);
    values.insert(K::HasDueDate, m_hasDueDate);
    values.insert(K::HasAlarm, m_hasAlarm);
    values.insert(K::DaysBeforeDueDate, m_daysBeforeDueDate);
    values.insert(K::UniqueIdentifier, m_uniqueIdentifier);
    values.insert(K::LastModifiedDate, m_lastModifiedDate);
    insertText(K::CalEventID, m_calEventID);
    insertText(K::ProjectIdentifier, m_projectIdentifier);
    values.insert(K::ICalLinkType, m_iCalLinkType);
    return values;
}

void ProjectToDo::encodeWithCoder(KeyedArchiver &coder) const
{
    K::encode(coder, *this);
}

bool ProjectToDo::initWithCoder(KeyedUnarchiver &coder)
{
    m_name = coder.decodeString(K::Name);
    m_notes = coder.decodeString(K::Notes);
    m_uniqueIdentifier = coder.decodeString(K::UniqueIdentifier);
    m_dueDate = coder.decodeDate(K::DueDate);
    m_assignedTo = coder.decodeString(K::AssignedTo);
    m_lastModifiedDate = coder.decodeDate(K::LastModifiedDate);
    setCalEventID(coder.decodeString(K::CalEventID));
    setProjectIdentifier(coder.decodeString(K::ProjectIdentifier));
    m_priority = int(coder.decodeInt(K::Priority));
    m_completed = int(coder.decodeInt(K::Completed));
    m_hasDueDate = int(coder.decodeInt(K::HasDueDate));
    m_hasAlarm = int(coder.decodeInt(K::HasAlarm));
    m_daysBeforeDueDate = int(coder.decodeInt(K::DaysBeforeDueDate));
    setICalLinkType(int(coder.decodeInt(K::ICalLinkType)));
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
    didChangeValueForKey(K::DueDate);
}

void ProjectToDo::setPriority(int priority)
{
    m_priority = priority;
    didChangeValueForKey(K::Priority);
}

void ProjectToDo::setCompleted(int completed)
{
    m_completed = completed;
    didChangeValueForKey(K::Completed);
}

void ProjectToDo::setHasDueDate(int hasDueDate)
{
    m_hasDueDate = hasDueDate;
    didChangeValueForKey(K::HasDueDate);
}

void ProjectToDo::setHasAlarm(int hasAlarm)
{
    m_hasAlarm = hasAlarm;
    didChangeValueForKey(K::HasAlarm);
}

void ProjectToDo::setDaysBeforeDueDate(int days)
{
    m_daysBeforeDueDate = days;
    didChangeValueForKey(K::DaysBeforeDueDate);
}

void ProjectToDo::setName(const QString &name)
{
    m_name = name;
    didChangeValueForKey(K::Name);
}

void ProjectToDo::setNotes(const QString &notes)
{
    m_notes = notes;
    didChangeValueForKey(K::Notes);
}

void ProjectToDo::setAssignedTo(const QString &assignedTo)
{
    m_assignedTo = assignedTo;
    didChangeValueForKey(K::AssignedTo);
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
                                  .add(K::Name, &ProjectToDo::m_name, &ProjectToDo::name, Ordering::compareTexts)
                                  .add(K::AssignedTo, &ProjectToDo::m_assignedTo, &ProjectToDo::assignedTo, Ordering::compareTexts)
                                  .add(K::Completed, &ProjectToDo::m_completed, &ProjectToDo::completed, Ordering::natural)
                                  .add(K::PriorityImage, &ProjectToDo::m_priority, &ProjectToDo::priority, Ordering::natural);
    return table.named(name);
}
