#include "foundation/dates/Clock.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/ProjectLoading.h"
#include "model/store/StoredDictionary.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

const FixedClock &fixedClock()
{
    static const FixedClock fixed(QDateTime(QDate(2009, 3, 1), QTime(14, 5, 27), Qt::UTC));
    return fixed;
}

JobEventPtr load(const QVariantMap &dictionary)
{
    const ProjectLoading::Scope loading;
    return JobEventFactory::jobEventWithDictionary(dictionary);
}

// A dictionary listed for loading finds each of its own keys, and the keys loading looks
// for, where the map has them, through the whole tree.
void checkListing(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            checkListing(item);
        return;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap values = value.toMap();
    const StoredDictionary listed(values, "fuzz", StoredDictionary::Listed);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (listed.value(it.key()) != &*it)
            __builtin_trap();
        checkListing(*it);
    }
    for (const QString *key : {&JobEventKeys::JobEventName, &JobEventKeys::Children, &JobEventKeys::Tax1, &JobEventKeys::UserLog, &JobEventKeys::Hours}) {
        const auto it = values.constFind(*key);
        if (listed.value(*key) != (it == values.cend() ? nullptr : &*it))
            __builtin_trap();
    }
}

} // namespace

// Any property list loads as a job event (or is refused) without crashing, and what
// it loaded as reads back to the same stored form; its dictionaries, listed, answer as
// they do unlisted; any bytes read as a keyed archive of a job event do not crash either.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("juvo.*=false"));
        Clock::setCurrent(&fixedClock());
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    PropertyList::Limits limits;
    limits.maxDepth = 64;
    limits.maxObjects = 100'000;
    const std::optional<QVariant> stored = PropertyList::fromData(bytes, nullptr, limits);
    if (stored)
        checkListing(*stored);
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        if (const JobEventPtr event = load(stored->toMap())) {
            const QVariantMap written = event->dictionary();
            const JobEventPtr again = load(written);
            if (!again || again->dictionary() != written)
                __builtin_trap();
            (void)event->reportDictionary();
            (void)event->tabDelimitedString();
        }
    }
    if (const JobEventPtr archived = JobEventFactory::initWithData(bytes))
        (void)archived->dictionary();
    return 0;
}
