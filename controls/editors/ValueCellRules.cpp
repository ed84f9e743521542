/*
 * Holds the rules of the value cells apart from any widget. allowsChange() judges a text while it
 * changes, acceptedValue() turns a finished text into a number, writes() tells whether a number
 * may be stored, and cellText() formats it. afterMovement() picks where the editor goes next, and
 * timeWrites() lists the changes for the selected events without making them. The kind of cell
 * decides which branch applies in most of them.
 */
#include "controls/editors/ValueCellRules.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int maxTypedTimeDigits = 2;
constexpr int maxNumberChangeStart = 5;
constexpr int maxNumberChangeLength = 7;

// Compares with ASCII digits, so those of other scripts are refused. An empty text passes, which
// lets a time cell be cleared.
bool isDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The leading integer of the text, as the field editor's integer value reads it.
int leadingInteger(const QString &text)
{
    // Nine digits at most always fit an int, so toInt() can't overflow. "12ab" gives 12, and a
    // text without a leading digit gives 0.
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit() && end < 9)
        ++end;
    return end == 0 ? 0 : text.left(end).toInt();
}

} // namespace

// An empty result means that there is no upper limit, so callers must test it before use unless
// the kind rules it out.
std::optional<double> ValueCellRules::limit(int cell) const
{
    switch (m_kind) {
    case Kind::Time:
        return cell == 0 ? 999 : 59;
    case Kind::Tax:
    case Kind::Discount:
        return 100;
    case Kind::Markup:
        return std::nullopt;
    }
    return std::nullopt;
}

QString ValueCellRules::changedText(const QString &text, int start, int length, const QString &replacement)
{
    if (start < 0 || start > text.size())
        return text;
    // The length is cut to what the text holds: replacing 5 characters from 1 in "12" with "7"
    // gives "17".
    length = std::clamp(length, 0, int(text.size()) - start);
    return QString(text).replace(start, length, replacement);
}

bool ValueCellRules::allowsChange(const QString &text, int start, int length, const QString &replacement) const
{
    if (start < 0 || length < 0 || start > text.size())
        return false;
    // Number cells check only where the change starts and how much it replaces, not what is typed;
    // acceptedValue() does the parsing later. Adding to a text of 5 characters passes, to one of 6
    // it doesn't.
    if (m_kind != Kind::Time)
        return start <= maxNumberChangeStart && length <= maxNumberChangeLength;
    const QString result = changedText(text, start, length, replacement);
    return isDigits(result) && result.size() <= maxTypedTimeDigits;
}

// An empty result stands for a refused text and for an unchanged value alike, so the caller has
// nothing to write in either case.
std::optional<double> ValueCellRules::acceptedValue(int cell, const QString &text, double current) const
{
    const std::optional<double> bound = limit(cell);
    if (m_kind == Kind::Time) {
        const int value = leadingInteger(text.trimmed());
        if (value > *bound || value == int(current))
            return std::nullopt;
        return value;
    }
    bool ok = false;
    // A decimal comma works as a point, so "7,5" gives 7.5. "1.234,5" turns into "1.234.5", fails
    // to parse and is refused.
    const double value = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || (bound && value > *bound))
        return std::nullopt;
    // Compared as floats because the rates are kept in single precision.
    if (float(value) == float(current))
        return std::nullopt;
    return value;
}

bool ValueCellRules::writes(double value) const
{
    if (!std::isfinite(value))
        return false;
    switch (m_kind) {
    case Kind::Time:
    case Kind::Tax:
        return value >= 0; // the cell's limit is checked by the caller, per cell
    case Kind::Discount:
        return value >= 0 && value <= 999.99;
    case Kind::Markup:
        // Any finite markup may be stored, negative ones included.
        return true;
    }
    return false;
}

QString ValueCellRules::cellText(double value) const
{
    // Two digits are the least width, not the most: 7 gives "07" and 120 stays "120". A fraction
    // is cut off.
    if (m_kind == Kind::Time)
        return u"%1"_s.arg(qint64(value), 2, 10, QLatin1Char('0'));
    return QLocale().toString(value, 'f', 3);
}

ValueCellRules::Step ValueCellRules::afterMovement(int cell, std::optional<int> movement) const
{
    if (!movement)
        return {};
    const bool time = m_kind == Kind::Time;
    const int last = numberOfCells() - 1;
    switch (TextMovement(*movement)) {
    case TextMovement::Tab:
        if (cell < last)
            return {Step::EditCell, cell + 1};
        // Tab in the last cell leaves a control of several cells, but only ends the selection
        // where there is a single cell.
        return last == 0 ? Step{Step::SelectNone} : Step{Step::NextKeyView};
    case TextMovement::Backtab:
        if (cell > 0)
            return {Step::EditCell, cell - 1};
        // Backtab in the first time cell wraps round to the last one.
        return time ? Step{Step::EditCell, last} : Step{Step::SelectNone};
    case TextMovement::Return:
        return {Step::SendAction};
    case TextMovement::Other:
        break;
    }
    return time ? Step{} : Step{Step::SelectNone};
}

// Without a type nothing is barred. Cell 1 is open to type 0 alone, cell 0 to all but types 1 and
// 4, so type 2 can edit cell 0 only.
bool ValueCellRules::editsCell(std::optional<int> type, int cell)
{
    if (!type)
        return true;
    if (cell == 1)
        return *type == 0;
    return *type != 1 && *type != 4;
}

QList<ValueCellRules::Write> ValueCellRules::timeWrites(int currentType, int cell, int value, const QList<Event> &selected)
{
    QList<Write> writes;
    const bool timeEdit = showsTime(currentType);
    for (const Event &event : selected) {
        // In a mixed selection only events of the same sort as the current one are written, so a
        // time never lands in a quantity or the other way round.
        if (showsTime(event.type) != timeEdit)
            continue;
        if (!timeEdit) {
            // Only quantity and mileage events carry a quantity in the hours cell.
            if (event.type != 2 && event.type != 6)
                continue;
            if (cell == 0)
                writes.append({event.identifier, event.parentIdentifier, u"quantity"_s, value});
            continue;
        }
        // Each event keeps its own other half: setting the hours to 3 on an event of 1:45 writes
        // "03:45".
        const int hours = cell == 0 ? value : event.hours;
        const int minutes = cell == 1 ? value : event.minutes;
        writes.append({event.identifier, event.parentIdentifier, u"jobEventTime"_s,
                       u"%1:%2"_s.arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'))});
    }
    return writes;
}
