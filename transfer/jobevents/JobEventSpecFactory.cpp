/*
 * Ties archive class names to the constructors of the job event copies, and uses them to turn
 * single copies or lists into bytes and back. Registration must come before any archive is read or
 * written, so it runs at program start and again, harmlessly, on entry to the methods that depend
 * on it. Reading reports failure through a log line and an empty result.
 */
#include "transfer/jobevents/JobEventSpecFactory.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "transfer/Logging.h"
#include "transfer/jobevents/FlatRateJobEventSpec.h"
#include "transfer/jobevents/MileageJobEventSpec.h"
#include "transfer/jobevents/PaymentJobEventSpec.h"
#include "transfer/jobevents/QuantityJobEventSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/jobevents/UserLogSpec.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Decoding starts from the bare initializer: what the archive lacks stays empty.
template<class T>
Archivable::Factory bareFactory()
{
    return [] { return std::make_shared<T>(JobEventGroupSpec::Bare{}); };
}

} // namespace

void JobEventSpecFactory::registerArchiveClasses()
{
    static std::once_flag once;
    // Later calls return at once, and a thread arriving during the first call waits until all
    // classes are registered.
    std::call_once(once, [] {
        const QString object = u"NSObject"_s;
        const QString group = u"JobEventGroupSpec"_s;
        const QString leaf = u"JobEventSpec"_s;
        const QString quantity = u"QuantityJobEventSpec"_s;
        // The braces name the ancestors from nearest to farthest, which is why the mileage kind
        // lists the quantity kind first.
        Archivable::registerClass(group, {object}, bareFactory<JobEventGroupSpec>());
        Archivable::registerClass(leaf, {group, object}, bareFactory<JobEventSpec>());
        Archivable::registerClass(u"TimedJobEventSpec"_s, {leaf, group, object}, bareFactory<TimedJobEventSpec>());
        Archivable::registerClass(u"FlatRateJobEventSpec"_s, {leaf, group, object}, bareFactory<FlatRateJobEventSpec>());
        Archivable::registerClass(u"PaymentJobEventSpec"_s, {leaf, group, object}, bareFactory<PaymentJobEventSpec>());
        Archivable::registerClass(quantity, {leaf, group, object}, bareFactory<QuantityJobEventSpec>());
        Archivable::registerClass(u"MileageJobEventSpec"_s, {quantity, leaf, group, object}, bareFactory<MileageJobEventSpec>());
        Archivable::registerClass<UserLogSpec>(u"UserLogSpec"_s, {object});
    });
}

namespace {
// Registered when the program starts, so copies of any kind can be written.
const bool g_archiveClassesRegistered = (JobEventSpecFactory::registerArchiveClasses(), true);
} // namespace

QStringList JobEventSpecFactory::archiveClassNames()
{
    // Another file's static initializer may get here before the constant above is set, so
    // registration is not left to it.
    registerArchiveClasses();
    // A new kind needs its name here as well as a registration above, since this is the list
    // handed to the unarchiver.
    return QStringList{u"JobEventGroupSpec"_s,   u"JobEventSpec"_s,         u"TimedJobEventSpec"_s,   u"FlatRateJobEventSpec"_s,
                       u"PaymentJobEventSpec"_s, u"QuantityJobEventSpec"_s, u"MileageJobEventSpec"_s, u"UserLogSpec"_s}
    + QStringList{RecurrenceEvent::archiveName()};
}

JobEventGroupSpecPtr JobEventSpecFactory::initWithData(const QByteArray &data)
{
    QString error;
    // The cast also yields null for an allowed class that is no job event, such as a log entry;
    // error may then be empty, hence the substitute text below.
    auto event = std::dynamic_pointer_cast<JobEventGroupSpec>(KeyedUnarchiver::unarchivedObject(data, archiveClassNames(), &error));
    if (!event)
        qCWarning(lcSpec).noquote() << "cannot read a job event copy:" << (error.isEmpty() ? u"not a job event"_s : error);
    return event;
}

QByteArray JobEventSpecFactory::dataWithJobEvents(const QList<JobEventGroupSpecPtr> &events)
{
    registerArchiveClasses();
    QVariantList list;
    list.reserve(events.size());
    // Each pointer is stored as ArchivablePtr because jobEventsWithData asks the variant for
    // exactly that type.
    for (const JobEventGroupSpecPtr &event : events)
        list.append(QVariant::fromValue(ArchivablePtr(event)));
    return KeyedArchiver::archivedValue(list);
}

QList<JobEventGroupSpecPtr> JobEventSpecFactory::jobEventsWithData(const QByteArray &data)
{
    // No data means no events, so this case returns without a warning.
    if (data.isEmpty())
        return {};
    QString error;
    const auto value = KeyedUnarchiver::unarchivedValue(data, &error, archiveClassNames());
    QList<JobEventGroupSpecPtr> events;
    if (value && value->typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value->toList()) {
            auto event = std::dynamic_pointer_cast<JobEventGroupSpec>(item.value<ArchivablePtr>());
            if (!event) {
                error = u"the list holds something other than job events"_s;
                break;
            }
            events.append(event);
        }
        // A list is accepted whole or not at all. If the second of three items is wrong, the loop
        // stops with one event, 1 differs from 3, and nothing is returned. An archived empty list
        // passes as 0 equals 0.
        if (events.size() == value->toList().size())
            return events;
    }
    qCWarning(lcSpec).noquote() << "cannot read a list of job event copies:" << (error.isEmpty() ? u"not a list"_s : error);
    return {};
}
