/*
 * Turns a type code, a stored dictionary or archive bytes into a job event of the matching class,
 * and registers those classes for archiving. The type and dictionary routes choose the class in
 * one switch and leave the event to load itself; a group's loader calls back here for each child,
 * so a stored tree is built recursively. The archive route needs the classes registered first,
 * which happens at program start and again, without effect, whenever the names are asked for.
 */
#include "model/jobevents/JobEventFactory.h"

#include "foundation/plist/KeyedUnarchiver.h"
#include "model/Logging.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/MileageJobEvent.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/store/StoredDictionary.h"

#include <climits>
#include <mutex>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {

// A null identifier gives the event a new one.
JobEventPtr jobEventOfType(int type, const QString &identifier)
{
    switch (type) {
    case JobEventGroup::GroupType:
        return std::make_shared<JobEventGroup>(identifier);
    case JobEventGroup::TimedType:
        return std::make_shared<TimedJobEvent>(identifier);
    case JobEventGroup::FlatRateType:
        return std::make_shared<FlatRateJobEvent>(identifier);
    case JobEventGroup::QuantityType:
        return std::make_shared<QuantityJobEvent>(identifier);
    case JobEventGroup::PaymentType:
        return std::make_shared<PaymentJobEvent>(identifier);
    case JobEventGroup::MileageType:
        return std::make_shared<MileageJobEvent>(identifier);
    // Callers must test for null before they load the event.
    default:
        return nullptr;
    }
}

} // namespace

JobEventPtr JobEventFactory::jobEventByType(int type)
{
    return jobEventOfType(type, {});
}

JobEventPtr JobEventFactory::jobEventByType(int type, const QVariantMap &dictionary)
{
    JobEventPtr event = jobEventByType(type);
    if (!event)
        return nullptr;
    event->loadWithDictionary(dictionary);
    // Comes after loading, which writes the dictionary's own type into the field; the caller's
    // type wins.
    event->setJobEventType(type);
    // Cleared after loading for the same reason: a stored interval of 3900 would otherwise leave 1
    // h 5 min on the event.
    if (type == JobEventGroup::FlatRateType) {
        event->setMinutes(0);
        event->setHours(0);
        event->setSeconds(0);
    }
    return event;
}

JobEventPtr JobEventFactory::jobEventWithDictionary(const QVariantMap &dictionary)
{
    // Listed here, for the loading below to take the listing as it is.
    const StoredDictionary listed(dictionary, "JobEventGroup", StoredDictionary::Listed);
    const qint64 type = listed.integer(K::JobEventType);
    // Made with its stored identifier (when it has a usable one), which loading would set anyway.
    const QVariant *stored = listed.value(K::UniqueIdentifier);
    // Stays null unless a usable text is found. The constructor makes a new identifier only for
    // null; it would take an empty text as it is.
    QString identifier;
    if (stored && stored->typeId() == QMetaType::QString && !stored->toString().isEmpty())
        identifier = stored->toString();
    JobEventPtr event;
    // Checked while still 64 bits wide: 4294967297 cast to int would wrap to 1 and could pass for
    // another type.
    if (type >= INT_MIN && type <= INT_MAX) {
        // Lives only while the constructor runs. During a project load the constructor then leaves
        // the dates pending, and loadWithDictionary() below must settle them.
        const JobEventGroup::MadeForLoad forLoad;
        event = jobEventOfType(int(type), identifier);
    }
    if (!event) {
        qCWarning(lcModel) << "skipping a stored job event of unknown type" << type;
        return nullptr;
    }
    event->loadWithDictionary(dictionary);
    return event;
}

void JobEventFactory::registerArchiveClasses()
{
    static std::once_flag once;
    // Later calls return at once, and a call from another thread waits until the first is done.
    // Each class lists its ancestors from the nearest up to the root object.
    std::call_once(once, [] {
        const QString object = u"NSObject"_s;
        const QString group = u"JobEventGroup"_s;
        const QString jobEvent = u"JobEvent"_s;
        const QString flatRate = u"FlatRateJobEvent"_s;
        const QString quantity = u"QuantityJobEvent"_s;
        Archivable::registerClass<JobEventGroup>(group, {object});
        Archivable::registerClass<TimedJobEvent>(u"TimedJobEvent"_s, {jobEvent, group, object});
        Archivable::registerClass<FlatRateJobEvent>(flatRate, {jobEvent, group, object});
        Archivable::registerClass<PaymentJobEvent>(u"PaymentJobEvent"_s, {flatRate, jobEvent, group, object});
        Archivable::registerClass<QuantityJobEvent>(quantity, {jobEvent, group, object});
        Archivable::registerClass<MileageJobEvent>(u"MileageJobEvent"_s, {quantity, jobEvent, group, object});
        Archivable::registerClass<UserLog>(u"UserLog"_s, {object});
        RecurrenceEvent::registerArchiveClass();
    });
}

namespace {
// Registered when the program starts, so archives of any job event class can be written.
const bool g_archiveClassesRegistered = (JobEventFactory::registerArchiveClasses(), true);
} // namespace

QStringList JobEventFactory::archiveClassNames()
{
    // Keeps the names and the registered classes in step even when this is called before the
    // start-up registration has run.
    registerArchiveClasses();
    return QStringList{u"JobEventGroup"_s,    u"TimedJobEvent"_s,   u"FlatRateJobEvent"_s, u"PaymentJobEvent"_s,
                       u"QuantityJobEvent"_s, u"MileageJobEvent"_s, u"UserLog"_s}
    + QStringList{RecurrenceEvent::archiveName()};
}

JobEventPtr JobEventFactory::initWithData(const QByteArray &data)
{
    QString error;
    const ArchivablePtr object = KeyedUnarchiver::unarchivedObject(data, archiveClassNames(), &error);
    // An allowed class need not be a job event. Such an object casts to null with no read error,
    // and the log then says "not a job event".
    auto event = std::dynamic_pointer_cast<JobEventGroup>(object);
    if (!event)
        qCWarning(lcModel).noquote() << "cannot read a job event archive:" << (error.isEmpty() ? u"not a job event"_s : error);
    return event;
}
