/*
 * Reads dates typed in a field by trying three readings in turn: the formatter's own format, the
 * locale's short style read leniently, then the short style again on a text completed from today's
 * date. updateFormatInfo() derives the short formatter and the day and month order from the
 * locale, and the constructors and both setters call it so that these follow each change. Without
 * a recognized short style only the first reading is left.
 */
#include "foundation/dates/ZYRFDateFormatter.h"

#include "foundation/Logging.h"
#include "foundation/dates/Clock.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype FieldDateTextLimit = 256;

QString withSlashes(QStringView text)
{
    QString result = text.toString();
    result.replace(u'.', u'/');
    result.replace(u'-', u'/');
    return result;
}
} // namespace

ZYRFDateFormatter::ZYRFDateFormatter()
{
    updateFormatInfo();
}

ZYRFDateFormatter::ZYRFDateFormatter(const QString &dateFormat)
{
    DateFormatter::setDateFormat(dateFormat);
    updateFormatInfo();
}

ZYRFDateFormatter::~ZYRFDateFormatter() = default;

void ZYRFDateFormatter::setDateFormat(const QString &pattern)
{
    DateFormatter::setDateFormat(pattern);
    updateFormatInfo();
}

void ZYRFDateFormatter::setDateStyle(Style style)
{
    DateFormatter::setDateStyle(style);
    updateFormatInfo();
}

void ZYRFDateFormatter::updateFormatInfo()
{
    m_shortDateFormatter = std::make_unique<DateFormatter>();
    m_shortDateFormatter->setLocale(locale());
    m_shortDateFormatter->setDateStyle(Style::Short);
    m_shortDateFormatter->setLenient(true);

    const QString pattern = withSlashes(m_shortDateFormatter->dateFormat());
    m_recognized = false;
    // Five characters fit "d/M/y" and ten fit "dd/MM/yyyy"; a year-first pattern fails the test on
    // its ends.
    if (pattern.size() >= 5 && pattern.size() <= 10 && (pattern.startsWith(u'd') || pattern.startsWith(u'M')) && pattern.endsWith(u'y')) {
        // Matching the letters beside each slash accepts one or two of each: "dd/MM/yy" holds both
        // "d/M" and "M/y".
        if (pattern.contains(u"d/M"_s) && pattern.contains(u"M/y"_s)) {
            m_recognized = true;
            m_monthFirst = false;
        } else if (pattern.contains(u"M/d"_s) && pattern.contains(u"d/y"_s)) {
            m_recognized = true;
            m_monthFirst = true;
        }
    }
    if (!m_recognized) {
        // The message still needs the formatter, so the reset comes after it.
        qCWarning(lcFoundation).noquote() << u"Unrecognized date format string %1"_s.arg(m_shortDateFormatter->dateFormat());
        m_shortDateFormatter.reset();
    }
}

bool ZYRFDateFormatter::getObjectValue(QDateTime *date, QStringView text, TextRange *range) const
{
    if (DateFormatter::getObjectValue(date, text, range))
        return true;
    if (!m_shortDateFormatter)
        return false;
    if (m_shortDateFormatter->getObjectValue(date, text, range))
        return true;
    // Completing a text that long could not give a date either.
    if (text.isEmpty() || text.size() > FieldDateTextLimit)
        return false;

    const QString rebuilt = completedDateText(text);
    // No range is passed, since positions in the rebuilt text would not match those in the
    // caller's.
    if (m_shortDateFormatter->getObjectValue(date, rebuilt))
        return true;
    qCWarning(lcFoundation).noquote() << u"invalid date %1, original %2, format %3"_s.arg(rebuilt, withSlashes(text), m_shortDateFormatter->dateFormat());
    return false;
}

QString ZYRFDateFormatter::completedDateText(QStringView text) const
{
    const QString s = withSlashes(text);
    const QDate today = Clock::current().today();
    // A one-digit month is padded with a space, as in " 6/".
    const QString monthText = QString::asprintf("%2d/", today.month());
    const QString yearText = QString::number(today.year());

    int dayField = m_monthFirst ? 1 : 0;
    int monthField = m_monthFirst ? 0 : 1;
    // A short entry starts with the day.
    if (s.size() < 3)
        dayField = 0;
    // The day is tested first, so while both fields are 0 the limit is 31.
    auto limit = [&](int field) { return field == dayField ? 31 : (field == monthField ? 12 : INT_MAX); };

    QString out;
    out.reserve(s.size() + 12);
    int field = 0;
    int value = 0;
    int digits = 0;
    bool lastWasSeparator = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // From the year on, the rest is copied as typed, without limits or filtering.
        if (field == 2) {
            out += QStringView(s).sliced(i);
            lastWasSeparator = s.endsWith(u'/');
            break;
        }
        const QChar c = s[i];
        if (c == u'/') {
            out += c;
            ++field;
            value = 0;
            digits = 0;
            lastWasSeparator = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            continue;
        lastWasSeparator = false;
        const int digit = c.unicode() - u'0';
        value = value * 10 + digit;
        ++digits;
        // A digit that makes the number too large, or a third one, starts the next field. Day
        // first, "1205" gives 1, 12, then 120 > 31, so the text becomes "12/0" and then "12/05";
        // the year is added below.
        if (value > limit(field) || digits == 3) {
            out += u'/';
            // A short month-first entry turned out to hold two numbers, so the first was the
            // month: "45" becomes "4/5", with 5 as the day.
            if (dayField == 0 && monthField == 0) {
                if (m_monthFirst)
                    dayField = 1;
                else
                    monthField = 1;
            }
            ++field;
            value = digit;
            digits = 1;
        }
        out += c;
    }
    // A trailing slash opened a field with nothing in it; stepping back lets "15/" be completed
    // just as "15" is.
    if (lastWasSeparator && field > 0)
        --field;

    // In June 2024, "15" becomes "15/ 6/2024" day first and " 6/15/2024" month first. When the
    // month was typed before the day, only the year is added.
    if (field == dayField) {
        // Month not entered yet: the day field comes first, or both are field 0.
        if (dayField < monthField || dayField == monthField) {
            if (m_monthFirst) {
                out.prepend(monthText);
            } else {
                if (!out.endsWith(u'/'))
                    out += u'/';
                out += monthText;
            }
        }
        if (!out.endsWith(u'/'))
            out += u'/';
        out += yearText;
    } else if (field == monthField) {
        if (!out.endsWith(u'/'))
            out += u'/';
        out += yearText;
    }
    return out;
}
