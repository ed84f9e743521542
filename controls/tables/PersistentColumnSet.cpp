/*
 * Turns a list's column layout into a storable value and back, and works out which columns show
 * and how wide they are. A loaded value goes through read() and then applyStored(), or through
 * firstLaunch() when read() finds nothing usable. For fitting, leastWidths() supplies the lower
 * bounds that fittedToWidth() respects. No state is kept and the results are new lists, so the
 * caller has to apply and save them.
 */
#include "controls/tables/PersistentColumnSet.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace PersistentColumnSet {

QString defaultsKey(const QString &autosaveName)
{
    const QString name = autosaveName.isEmpty() ? u"no autosave name provided"_s : autosaveName;
    // The three-argument arg() fills all the markers in one pass, so a name that itself contains
    // %1 is kept as it is.
    return u"%1 %2 %3"_s.arg(u"ZYRTableView"_s, u"Persistent Columns"_s, name);
}

// One bad entry rejects the whole value, so a damaged list is not shown in part. An empty list is
// valid and gives an empty result, not nullopt.
std::optional<PersistentColumns> read(const QVariant &stored)
{
    QVariant value = stored;
    if (value.typeId() == QMetaType::QByteArray) {
        const std::optional<QVariant> unarchived = KeyedUnarchiver::unarchivedValue(value.toByteArray());
        if (!unarchived)
            return std::nullopt;
        value = *unarchived;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    PersistentColumns columns;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = entry.toMap();
        const QString identifier = map.value(IdentifierKey).toString();
        bool ok = false;
        const double width = map.value(WidthKey).toDouble(&ok);
        if (identifier.isEmpty() || !ok || !std::isfinite(width) || width < 0)
            return std::nullopt;
        columns.append({identifier, width});
    }
    return columns;
}

QVariant write(const PersistentColumns &visible)
{
    QVariantList list;
    for (const PersistentColumn &column : visible)
        list.append(QVariantMap{{IdentifierKey, column.identifier}, {WidthKey, column.width}});
    return list;
}

// Walks the stored list so that its order carries over. An identifier stored twice counts once,
// with its first width: date 80 and date 120 give date 80.
PersistentColumns applyStored(const PersistentColumns &defined, const PersistentColumns &stored)
{
    PersistentColumns shown;
    for (const PersistentColumn &entry : stored) {
        const auto it = std::find_if(defined.begin(), defined.end(), [&](const PersistentColumn &c) { return c.identifier == entry.identifier; });
        const bool twice = std::any_of(shown.begin(), shown.end(), [&](const PersistentColumn &c) { return c.identifier == entry.identifier; });
        if (it != defined.end() && !twice)
            shown.append({entry.identifier, entry.width});
    }
    return shown;
}

PersistentColumns firstLaunch(const PersistentColumns &defined, const QStringList &hidden)
{
    PersistentColumns shown;
    for (const PersistentColumn &column : defined) {
        if (!hidden.contains(column.identifier))
            shown.append(column);
    }
    return shown;
}

// With widths 100, 100 and 200, a view of 300 and least widths 90, 0 and 0, the first column's
// share would be 75, so it is held at 90. The others split the remaining 210 as 100 to 200, giving
// 70 and 140.
PersistentColumns fittedToWidth(const PersistentColumns &columns, double viewWidth, const QList<double> &least, bool widen)
{
    double total = 0;
    for (const PersistentColumn &column : columns)
        total += column.width;
    if (total <= 0 || viewWidth <= 0 || total == viewWidth || (total < viewWidth && !widen))
        return columns;
    const auto leastOf = [&least](qsizetype i) { return i < least.size() ? least.at(i) : 0.0; };
    // A column that would fall below its least width is held there; the others share the
    // rest in proportion, until none falls below.
    QList<bool> held(columns.size(), false);
    double share = viewWidth;
    double flexible = total;
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // Holding a column leaves less for the rest, which can push one already passed below
            // its own least width, so the passes repeat until nothing changes.
            if (held.at(i) || std::floor(columns.at(i).width * share / flexible) >= leastOf(i))
                continue;
            held[i] = true;
            share -= leastOf(i);
            flexible -= columns.at(i).width;
            changed = true;
        }
        if (flexible <= 0)
            break;
    }
    PersistentColumns fitted = columns;
    // Rounding down keeps the shares within the room they divide. Least widths that together
    // exceed the view still win, and the result is then wider than the view.
    for (qsizetype i = 0; i < fitted.size(); ++i)
        fitted[i].width = held.at(i) ? leastOf(i) : std::max(leastOf(i), std::floor(columns.at(i).width * share / flexible));
    return fitted;
}

// Titles of 40 each, values 50, 60 and 200, no free text and a view of 200: the values need 310,
// so the 80 beyond the titles is shared. The first two take the 10 and 20 they need and the third
// gets the last 50, giving 50, 60 and 90. No value may be smaller than its title.
QList<double> leastWidths(const QList<double> &titles, const QList<double> &values, const QList<bool> &freeText, double viewWidth)
{
    // The chosen columns share the room beyond their titles: those needing least get all
    // they need, so that short values (dates, amounts) show whole and the long ones share
    // what remains equally.
    const auto graded = [&](QList<double> &least, const auto &chosen, double room) {
        QList<qsizetype> order;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (chosen(i))
                order.append(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return values.at(a) - titles.at(a) < values.at(b) - titles.at(b); });
        double left = std::max(0.0, room);
        for (qsizetype n = 0; n < order.size(); ++n) {
            const qsizetype i = order.at(n);
            const double given = std::min(values.at(i) - titles.at(i), left / double(order.size() - n));
            least[i] = std::floor(titles.at(i) + given);
            left -= given;
        }
    };
    QList<double> least = titles;
    const double allTitles = std::accumulate(titles.begin(), titles.end(), 0.0);
    double firmValues = 0;
    for (qsizetype i = 0; i < titles.size(); ++i)
        firmValues += freeText.value(i) ? titles.at(i) : values.at(i);
    if (firmValues <= viewWidth) {
        for (qsizetype i = 0; i < titles.size(); ++i)
            least[i] = freeText.value(i) ? titles.at(i) : values.at(i);
        graded(
            least, [&](qsizetype i) { return freeText.value(i); }, viewWidth - firmValues);
    } else {
        graded(
            least, [](qsizetype) { return true; }, viewWidth - allTitles);
    }
    return least;
}

// A removal count of zero means the column was hidden, so it is added instead.
PersistentColumns toggle(const PersistentColumns &visible, const PersistentColumn &column)
{
    PersistentColumns result = visible;
    const qsizetype removed = result.removeIf([&](const PersistentColumn &c) { return c.identifier == column.identifier; });
    if (removed == 0)
        result.prepend(column);
    return result;
}

} // namespace PersistentColumnSet
