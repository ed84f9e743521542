/*
 * Decodes fuzzer bytes as a keyed archive of one recurrence rule and tests what comes out. The
 * rule is archived and decoded again to compare its fields, then expanded against one fixed timed
 * event to count its repeats. A failed check traps, which the fuzzer reports as a crash, while
 * refused input just returns.
 */
#include "FuzzSupport.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/RecurringJobEvents.h"
#include "model/jobevents/TimedJobEvent.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

std::shared_ptr<RecurrenceEvent> decoded(const QByteArray &data)
{
    // The cast turns an archive holding another class into null, so callers need only one test for
    // refusal.
    return std::dynamic_pointer_cast<RecurrenceEvent>(KeyedUnarchiver::unarchivedObject(data, {RecurrenceEvent::archiveName()}));
}

// The job event whose repeats a rule makes.
const TimedJobEvent &owner()
{
    // Built on the first call and shared by later inputs, so only the rule varies.
    static const std::shared_ptr<TimedJobEvent> event = [] {
        const DataManager::ClosedToAdditions closed;
        auto made = std::make_shared<TimedJobEvent>();
        made->setJobEventStartDate(QDateTime(QDate(2009, 3, 2), QTime(9, 0), Qt::UTC));
        made->setJobEventEndDate(QDateTime(QDate(2009, 3, 2), QTime(10, 30), Qt::UTC));
        return made;
    }();
    return *event;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QCoreApplication>(argc, argv);
    return 0;
}

// Any bytes read as an archived repeat rule are refused or give a rule whose archive reads
// back to the same values, and whose repeats stay within the bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::shared_ptr<RecurrenceEvent> rule = decoded(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!rule)
        return 0;
    const std::shared_ptr<RecurrenceEvent> again = decoded(KeyedArchiver::archivedData(*rule));
    // The end date may move by 1 ms in the round trip; 2 ms traps.
    if (!again || again->count() != rule->count() || again->interval() != rule->interval() || again->frequency() != rule->frequency()
        || again->until().isValid() != rule->until().isValid() || (rule->until().isValid() && qAbs(again->until().msecsTo(rule->until())) > 1))
        __builtin_trap();
    const DataManager::ClosedToAdditions closed;
    if (RecurringJobEvents::jobEventsForRecurrenceEvent(*rule, owner()).size() > RecurringJobEvents::MaxOccurrences)
        __builtin_trap();
    return 0;
}
