#include "foundation/calendar/ICalendarCodec.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("juvo.*=false"));
    return 0;
}

// Any bytes read as calendar data without crashing, their rules expanded in bounds; every
// item read writes a file that reads back as the same item, alone and written over the
// data it came from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Rules expand within their bounds whatever they say.
    static const QDateTime from(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
    static const QDateTime to(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc());
    if (const std::optional<QList<CalendarOccurrence>> occurrences = ICalendarCodec::occurrences(input, from, to)) {
        if (occurrences->size() > ICalendarCodec::kMaxOccurrences * 64)
            __builtin_trap();
    }
    const std::optional<QList<CalendarItem>> items = ICalendarCodec::read(input);
    if (!items)
        return 0;
    for (const CalendarItem &item : *items) {
        const std::optional<QList<CalendarItem>> alone = ICalendarCodec::read(ICalendarCodec::write(item));
        if (!alone || alone->size() != 1 || !(alone->first() == item))
            __builtin_trap();
        const std::optional<QByteArray> updated = ICalendarCodec::update(input, item);
        if (!updated)
            continue; // a second item of the same kind and UID in the data
        const std::optional<QList<CalendarItem>> again = ICalendarCodec::read(*updated);
        if (!again || !again->contains(item))
            __builtin_trap();
    }
    return 0;
}
