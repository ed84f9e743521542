/*
 * Reads the number a text starts with and ignores what follows it. The integer readers accumulate
 * digits with saturation, the 32-bit one by narrowing the 64-bit result; the real reader only
 * finds where the number ends and leaves the conversion to Qt.
 */
#include "foundation/numbers/LeadingNumber.h"

#include <QByteArray>

#include <algorithm>
#include <climits>

namespace {

qsizetype skipSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

// Takes an index at or past the end as "no digit", so callers can scan without their own bounds
// check. Only ASCII digits count.
bool isDigit(QStringView text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

} // namespace

qint64 leadingLongLongValue(QStringView text)
{
    qsizetype i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // 2^63, the magnitude of LLONG_MIN and one more than LLONG_MAX; reaching it marks saturation
    // for either sign.
    constexpr quint64 limit = quint64(LLONG_MAX) + 1;
    quint64 value = 0;
    // Above limit / 10 (922337203685477580) another digit would pass the limit, so the value
    // sticks there. At or below it, value * 10 + 9 still fits 64 unsigned bits and min caps the
    // result.
    for (; isDigit(text, i); ++i)
        value = value > limit / 10 ? limit : std::min(value * 10 + quint64(text[i].unicode() - u'0'), limit);
    // The limit itself has no positive qint64 form, so it cannot be negated and is answered
    // directly.
    if (negative)
        return value == limit ? LLONG_MIN : -qint64(value);
    return value == limit ? LLONG_MAX : qint64(value);
}

int leadingIntValue(QStringView text)
{
    // Clamped before narrowing: "3000000000" gives 2147483647 instead of wrapping.
    return int(std::clamp<qint64>(leadingLongLongValue(text), INT_MIN, INT_MAX));
}

double leadingDoubleValue(QStringView text)
{
    const qsizetype start = skipSpace(text);
    qsizetype i = start;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype digits = 0;
    for (; isDigit(text, i); ++i)
        ++digits;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        for (; isDigit(text, i); ++i)
            ++digits;
    }
    // Digits on either side of the point suffice, so ".5" goes on while "-." stops here.
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < text.size() && (text[e] == u'-' || text[e] == u'+'))
            ++e;
        // The exponent is taken only when a digit follows; in "2e+" the end stays before the "e"
        // and the result is 2.
        if (isDigit(text, e)) {
            while (isDigit(text, e))
                ++e;
            i = e;
        }
    }
    // QByteArray reads with the C locale whatever the process's numeric locale is.
    bool ok = false;
    const double value = text.sliced(start, i - start).toLatin1().toDouble(&ok);
    return ok ? value : 0;
}
