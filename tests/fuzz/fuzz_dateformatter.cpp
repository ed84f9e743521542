#include "foundation/dates/Clock.h"
#include "foundation/dates/ZYRFDateFormatter.h"

#include <QtCore/QLoggingCategory>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {
void check(const ZYRFDateFormatter &formatter, const QString &text)
{
    QDateTime date;
    if (formatter.getObjectValue(&date, text) && !date.isValid())
        __builtin_trap();
    // Completion adds at most a separator a character, the month and the year.
    if (formatter.completedDateText(text).size() > 2 * text.size() + 12)
        __builtin_trap();
}
} // namespace

// Date fields of both day orders read any text safely.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const FixedClock clock(QDateTime(QDate(2009, 3, 20), QTime(10, 0)));
    static const bool setUp = [] {
        Clock::setCurrent(&clock);
        // Failed reads log a line each.
        QLoggingCategory::setFilterRules(u"juvo.foundation.warning=false"_s);
        return true;
    }();
    Q_UNUSED(setUp);
    static const auto monthFirst = [] {
        QLocale::setDefault(QLocale(u"en_US"_s));
        return std::make_unique<ZYRFDateFormatter>();
    }();
    static const auto dayFirst = [] {
        QLocale::setDefault(QLocale(u"de_DE"_s));
        auto formatter = std::make_unique<ZYRFDateFormatter>();
        formatter->setDateStyle(DateFormatter::Style::Medium);
        return formatter;
    }();

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    check(*monthFirst, text);
    check(*dayFirst, text);
    return 0;
}
