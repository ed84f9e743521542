/*
 * Holds one to-do item, converts it to and from a stored dictionary or a keyed archive, and keeps
 * a class-wide lookup from identifier to live object. Construction and loading leave a to-do out
 * of that lookup; it takes part once addProjectToDo is called and leaves in the destructor at the
 * latest. Edits go through setters that post a notification, which comes back to the same object
 * and refreshes its modification date. The two loading paths differ here: the dictionary path runs
 * those setters and then restores the saved date, while the archive path writes the fields
 * silently. The static helpers at the end derive display images, the next priority and sort
 * comparisons from plain values.
 */
#include "model/projects/ProjectToDo.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/projects/ProjectToDoKeys.h"
#include "model/store/StoredDictionary.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace ToDoK = ProjectToDoKeys;

// Must stay above g_projectToDoRegistered, whose initialiser uses this name: statics within one
// source file are initialised from top to bottom.
const QString ProjectToDo::ArchiveClassName = u"ProjectToDo"_s;

namespace {
const QString NoPriorityImage = u"no_priority.tiff"_s;
const QString HighPriorityImage = u"high_priority.tiff"_s;
const QString MediumPriorityImage = u"medium_priority.tiff"_s;
const QString LowPriorityImage = u"low_priority.tiff"_s;
const QString AlertImage = u"alert_image.tif"_s;

QString untitled()
{
    // Looked up on each call rather than held in a static, so a translator installed after static
    // initialisation still takes effect.
    return QCoreApplication::translate("ProjectToDo", "Untitled");
}

// A to-do archived before anything read one would otherwise archive as nothing at all.
const bool g_projectToDoRegistered = (ProjectToDo::registerArchiveClass(), true);
} // namespace

// The due date starts as the current time but is not in force, because m_hasDueDate starts at 0.
// The observer captures this, which stays valid because the class cannot be copied and the
// observer, declared last, is destroyed first.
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
    // The table holds plain pointers, so an entry left behind here would let projectToDoWithId
    // return a destroyed object.
    toDosDict().remove(m_uniqueIdentifier, this);
}

IdentifierRegistry<ProjectToDo> &ProjectToDo::toDosDict()
{
    // Never freed, so to-dos can leave it whenever they end.
    static auto *const table = new IdentifierRegistry<ProjectToDo>;
    return *table;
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

// The result carries no ownership: it is usable only while a ProjectToDoPtr elsewhere keeps the
// to-do alive.
ProjectToDo *ProjectToDo::projectToDoWithId(const QString &identifier)
{
    return toDosDict().find(identifier);
}

void ProjectToDo::registerArchiveClass()
{
    // Registration runs during static initialisation and may be requested again by a caller, so a
    // repeated call has to be harmless.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectToDo>(ArchiveClassName);
}

ProjectToDoPtr ProjectToDo::loadWithDictionary(const QVariantMap &dictionary)
{
    const StoredDictionary stored(dictionary, "ProjectToDo");
    auto toDo = std::make_shared<ProjectToDo>();
    // Set aside now so that dictionary() can write them back on the next save.
    toDo->m_keptValues = StoredForm::unknownValues(dictionary, ToDoK::Stored);
    toDo->setName(stored.string(ToDoK::Name));
    toDo->setNotes(stored.string(ToDoK::Notes));
    toDo->setCompleted(int(stored.integer(ToDoK::Completed)));
    toDo->setPriority(int(stored.integer(ToDoK::Priority)));
    toDo->setHasDueDate(int(stored.integer(ToDoK::HasDueDate)));
    toDo->setAssignedTo(stored.string(ToDoK::AssignedTo));
    toDo->setHasAlarm(int(stored.integer(ToDoK::HasAlarm)));
    toDo->setDaysBeforeDueDate(int(stored.integer(ToDoK::DaysBeforeDueDate)));
    toDo->setCalEventID(stored.string(ToDoK::CalEventID));
    toDo->setProjectIdentifier(stored.string(ToDoK::ProjectIdentifier));
    toDo->setICalLinkType(int(stored.integer(ToDoK::ICalLinkType)));
    // Without a stored identifier the to-do keeps the one generated by its constructor.
    if (stored.contains(ToDoK::UniqueIdentifier))
        toDo->setUniqueIdentifier(stored.string(ToDoK::UniqueIdentifier));
    // A missing or unusable date leaves the construction time in place instead of an invalid date.
    const QDateTime dueDate = CalendarDate::calendarDate(stored.date(ToDoK::DueDate));
    if (dueDate.isValid())
        toDo->setDueDate(dueDate);
    // The setters above stamped the to-do; the stored stamp wins.
    const QDateTime stamp = stored.date(ToDoK::LastModifiedDate);
    if (stamp.isValid())
        toDo->setLastModifiedDate(stamp);
    else if (!toDo->m_lastModifiedDate.isValid())
        toDo->setLastModifiedDate(Clock::current().now());
    return toDo;
}

// loadWithDictionary does not run this check itself, so a caller that wants bad types reported
// must ask before loading.
QString ProjectToDo::storedFormError(const QVariantMap &dictionary)
{
    return StoredForm::typeError(dictionary, ToDoK::Stored);
}

QVariantMap ProjectToDo::dictionary() const
{
    QVariantMap values;
    const auto insertText = [&values](const QString &key, const QString &text) {
        // Only null texts are left out; an empty but non-null text is still written, so the two
        // stay distinct in the dictionary.
        if (!text.isNull())
            values.insert(key, text);
    };
    insertText(ToDoK::Name, m_name);
    insertText(ToDoK::Notes, m_notes);
    if (m_dueDate.isValid())
        values.insert(ToDoK::DueDate, m_dueDate);
    insertText(ToDoK::AssignedTo, m_assignedTo);
    values.insert(ToDoK::Completed, m_completed);
    values.insert(ToDoK::Priority, m_priority);
    values.insert(ToDoK::HasDueDate, m_hasDueDate);
    values.insert(ToDoK::HasAlarm, m_hasAlarm);
    values.insert(ToDoK::DaysBeforeDueDate, m_daysBeforeDueDate);
    values.insert(ToDoK::UniqueIdentifier, m_uniqueIdentifier);
    values.insert(ToDoK::LastModifiedDate, m_lastModifiedDate);
    insertText(ToDoK::CalEventID, m_calEventID);
    insertText(ToDoK::ProjectIdentifier, m_projectIdentifier);
    values.insert(ToDoK::ICalLinkType, m_iCalLinkType);
    values.insert(m_keptValues);
    return values;
}

void ProjectToDo::encodeWithCoder(KeyedArchiver &coder) const
{
    ToDoK::encode(coder, *this);
}

bool ProjectToDo::initWithCoder(KeyedUnarchiver &coder)
{
    m_name = coder.decodeString(ToDoK::Name);
    m_notes = coder.decodeString(ToDoK::Notes);
    // Assigned directly, so the class-wide table is not told. Decode a to-do before adding it, or
    // its entry stays under the former identifier.
    m_uniqueIdentifier = coder.decodeString(ToDoK::UniqueIdentifier);
    // Without a due date the to-do keeps the one it was made with, as a stored file without
    // one loads: a copy must save and load back as it arrived.
    if (const QDateTime due = coder.decodeDate(ToDoK::DueDate); due.isValid())
        m_dueDate = due;
    m_assignedTo = coder.decodeString(ToDoK::AssignedTo);
    // Survives the remaining steps because none of them posts a change; the three setters used
    // below only store their value.
    m_lastModifiedDate = coder.decodeDate(ToDoK::LastModifiedDate);
    setCalEventID(coder.decodeString(ToDoK::CalEventID));
    setProjectIdentifier(coder.decodeString(ToDoK::ProjectIdentifier));
    m_priority = int(coder.decodeInt(ToDoK::Priority));
    m_completed = int(coder.decodeInt(ToDoK::Completed));
    m_hasDueDate = int(coder.decodeInt(ToDoK::HasDueDate));
    m_hasAlarm = int(coder.decodeInt(ToDoK::HasAlarm));
    m_daysBeforeDueDate = int(coder.decodeInt(ToDoK::DaysBeforeDueDate));
    setICalLinkType(int(coder.decodeInt(ToDoK::ICalLinkType)));
    // Errors are checked once at the end, so after a false result the to-do may be partly filled
    // and should not be used.
    return !coder.hasError();
}

void ProjectToDo::setUniqueIdentifier(const QString &identifier)
{
    // Comparing with this covers both an unregistered to-do and a copy whose identifier belongs to
    // another object; neither touches the table. For a registered one, going from "a" to "b"
    // removes the entry under "a" before the field changes, while the old key is still known, then
    // adds it under "b".
    const bool registered = toDosDict().find(m_uniqueIdentifier) == this;
    if (registered)
        toDosDict().remove(m_uniqueIdentifier, this);
    m_uniqueIdentifier = identifier;
    if (registered)
        toDosDict().add(m_uniqueIdentifier, this);
}

void ProjectToDo::objectChanged()
{
    // Written without a notification, since posting one from here would call this method again
    // without end.
    m_lastModifiedDate = Clock::current().now();
}

void ProjectToDo::didChangeValueForKey(const QString &key)
{
    notifyKeyedPropertyValueChanged(this, key);
}

// As in the other notifying setters, the value is stored first so that observers read the new one.
// There is no equality test, so setting the same date again still notifies and stamps.
void ProjectToDo::setDueDate(const QDateTime &date)
{
    m_dueDate = date;
    didChangeValueForKey(ToDoK::DueDate);
}

void ProjectToDo::setPriority(int priority)
{
    m_priority = priority;
    didChangeValueForKey(ToDoK::Priority);
}

void ProjectToDo::setCompleted(int completed)
{
    m_completed = completed;
    didChangeValueForKey(ToDoK::Completed);
}

void ProjectToDo::setHasDueDate(int hasDueDate)
{
    m_hasDueDate = hasDueDate;
    didChangeValueForKey(ToDoK::HasDueDate);
}

void ProjectToDo::setHasAlarm(int hasAlarm)
{
    m_hasAlarm = hasAlarm;
    didChangeValueForKey(ToDoK::HasAlarm);
}

void ProjectToDo::setDaysBeforeDueDate(int days)
{
    m_daysBeforeDueDate = days;
    didChangeValueForKey(ToDoK::DaysBeforeDueDate);
}

void ProjectToDo::setName(const QString &name)
{
    m_name = name;
    didChangeValueForKey(ToDoK::Name);
}

void ProjectToDo::setNotes(const QString &notes)
{
    m_notes = notes;
    didChangeValueForKey(ToDoK::Notes);
}

void ProjectToDo::setAssignedTo(const QString &assignedTo)
{
    m_assignedTo = assignedTo;
    didChangeValueForKey(ToDoK::AssignedTo);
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
    // Values outside the enum, such as 3, also show as no priority.
    default:
        return NoPriorityImage;
    }
}

QString ProjectToDo::dueDateStatusImageFor(int completed, int hasDueDate, const QDateTime &dueDate)
{
    // Only exactly 1 counts as completed, whereas any non-zero hasDueDate puts the date in force.
    if (completed == 1 || hasDueDate == 0)
        return {};
    // The comparison is strict: with a due date of 12:00 the result is still null at 12:00 sharp,
    // and the alert appears just after.
    if (!(Clock::current().now() > dueDate))
        return {};
    return AlertImage;
}

// The numbers do not rise with urgency, so the cycle is spelled out: 0, 9, 5, 1 and back to 0.
// High and any unlisted value take the default branch.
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
    // Built once, on the first call. The priority image column compares the stored numbers rather
    // than file names, giving the natural order none (0), high (1), medium (5), low (9).
    static const auto table = Ordering::Table<ProjectToDo>()
                                  .add(ToDoK::Name, &ProjectToDo::m_name, &ProjectToDo::name, Ordering::compareTexts)
                                  .add(ToDoK::AssignedTo, &ProjectToDo::m_assignedTo, &ProjectToDo::assignedTo, Ordering::compareTexts)
                                  .add(ToDoK::Completed, &ProjectToDo::m_completed, &ProjectToDo::completed, Ordering::natural)
                                  .add(ToDoK::PriorityImage, &ProjectToDo::m_priority, &ProjectToDo::priority, Ordering::natural);
    return table.named(name);
}
