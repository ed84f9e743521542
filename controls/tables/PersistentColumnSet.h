#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The visible columns of a list as the user defaults keep them: one {"identifier",
// "width"} dictionary a visible column, in display order. Pure rules, apart from any
// view, so the loading, pruning and toggling can be checked alone.
struct PersistentColumn
{
    QString identifier;
    double width = 0;
    bool operator==(const PersistentColumn &) const = default;
};
using PersistentColumns = QList<PersistentColumn>;

namespace PersistentColumnSet {

inline const QString IdentifierKey = QStringLiteral("identifier");
inline const QString WidthKey = QStringLiteral("width");

// "ZYRTableView Persistent Columns <autosave name>"; "no autosave name provided" stands
// in for an empty name.
QString defaultsKey(const QString &autosaveName);

// The stored columns, from an array or from keyed-archive data holding one. Anything
// else (absent, another kind, entries without an identifier) is no stored value, so the
// list starts as on a first launch rather than with every column hidden.
std::optional<PersistentColumns> read(const QVariant &stored);
QVariant write(const PersistentColumns &visible);

// The columns shown after loading: each defined column that is stored, with its stored
// width, in stored order. Stored columns the list no longer defines are skipped.
PersistentColumns applyStored(const PersistentColumns &defined, const PersistentColumns &stored);
// A first launch: the hidden ones removed, the rest at their defined widths.
PersistentColumns firstLaunch(const PersistentColumns &defined, const QStringList &hidden);
// The columns narrowed in proportion to fit the view's width, none below its least width
// (`least`, one a column: what its title needs), the others sharing what remains. Columns
// narrower than the view are widened in proportion to fill it, unless the view stretches its
// last column itself (`widen` false), which then keeps their widths.
PersistentColumns fittedToWidth(const PersistentColumns &columns, double viewWidth, const QList<double> &least, bool widen);
// The least width of each column for a view `viewWidth` wide: its values' (`values`) where
// the view has room for every one, else its title's (`titles`) and a share of the room left:
// the columns needing least beyond their titles get all they need, the others share the
// rest equally. Free-text columns (`freeText`, notes) are
// shortened first: the others keep their values while the view has room for them and the
// free-text columns' titles.
QList<double> leastWidths(const QList<double> &titles, const QList<double> &values, const QList<bool> &freeText, double viewWidth);
// Hides a visible column, or shows a hidden one in the first position.
PersistentColumns toggle(const PersistentColumns &visible, const PersistentColumn &column);

} // namespace PersistentColumnSet
