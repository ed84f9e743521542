/*
 * Builds the texts for durations, quantities and decimal hours. The clock forms are put together
 * by hand and print their parts as given, so 1:75 stays "01:75" unless the caller carries first.
 * Decimal hours go through an ICU number format of the current locale, with plain Qt formatting
 * when ICU fails.
 */
#include "foundation/dates/DurationText.h"

#include "foundation/dates/IcuSupport.h"

#include <unicode/unum.h>

#include <algorithm>
#include <memory>

namespace {
// What "%.2d" prints: at least two digits, after the sign. Lists print thousands of
// times, where formatting through printf shows.
void appendTwoDigits(QString &text, int value)
{
    // Widened first, since the lowest int has no positive counterpart in int. -5 becomes "-05".
    qint64 magnitude = value;
    if (magnitude < 0) {
        text.append(u'-');
        magnitude = -magnitude;
    }
    if (magnitude < 10)
        text.append(u'0');
    text.append(QString::number(magnitude));
}
} // namespace

QString durationText(int hours, int minutes)
{
    QString text;
    text.reserve(8);
    appendTwoDigits(text, hours);
    text.append(u':');
    appendTwoDigits(text, minutes);
    return text;
}

QString durationText(int hours, int minutes, int seconds)
{
    QString text;
    text.reserve(12);
    appendTwoDigits(text, hours);
    text.append(u':');
    appendTwoDigits(text, minutes);
    text.append(u':');
    appendTwoDigits(text, seconds);
    return text;
}

QString quantityPrefix(double quantity)
{
    // The test is on the unrounded value, so 0.04 still gives "(0.0) ".
    return quantity > 0 ? QString::asprintf("(%.1f) ", quantity) : QString();
}

QString decimalHoursText(double hours)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = IcuSupport::localeId();
    static const char16_t pattern[] = u"#.##";
    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_PATTERN_DECIMAL, reinterpret_cast<const UChar *>(pattern), -1, locale.constData(), nullptr, &status), &unum_close);
    // The fallback has a point and two fixed decimals: 2 hours read "2.00" here, not "2.".
    if (U_FAILURE(status))
        return QString::number(hours, 'f', 2);
    unum_setAttribute(format.get(), UNUM_DECIMAL_ALWAYS_SHOWN, 1);
    UChar text[64];
    const int32_t length = unum_formatDouble(format.get(), hours, text, 64, nullptr, &status);
    if (U_FAILURE(status))
        return QString::number(hours, 'f', 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), std::min<int32_t>(length, 64));
}

QString decimalHoursText(qint64 hours, qint64 minutes)
{
    // 1:20 is 80 minutes, divided as a float to about 1.3333334 and shown as "1.33" where the
    // separator is a point.
    return decimalHoursText(double(float(hours * 60 + minutes) / 60));
}
