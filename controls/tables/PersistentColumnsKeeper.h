#pragma once

#include "controls/tables/PersistentColumnSet.h"

#include <QObject>
#include <QPointer>

class Defaults;
class QAbstractItemView;
class QAction;
class QHeaderView;
class QMenu;

// Keeps the visible columns of a table or outline, their order and widths in the user
// defaults, and offers the column menu that shows and hides them. A column's identifier
// is its model header data under ColumnIdentifierRole (else its title).
class PersistentColumnsKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int ColumnIdentifierRole = Qt::UserRole;

    // `defaults` null: the standard user defaults.
    PersistentColumnsKeeper(QAbstractItemView *view, QHeaderView *header, Defaults *defaults = nullptr);

    void setAutosaveName(const QString &name) { m_key = PersistentColumnSet::defaultsKey(name); }
    // Subclasses with a key of their own give it whole.
    void setDefaultsKey(const QString &key) { m_key = key; }
    QString defaultsKey() const { return m_key; }
    // Beside the stored columns while they are still the program's fit, not the user's.
    QString fittedKey() const;
    void setHiddenOnFirstLaunch(const QStringList &identifiers) { m_hiddenOnFirstLaunch = identifiers; }
    // The column that carries an outline's expand controls never leaves the view.
    void setFixedColumn(int logicalIndex) { m_fixedColumn = logicalIndex; }
    // Columns of free text (notes), shortened first where the view has no room for every value.
    void setFreeTextColumns(const QStringList &identifiers) { m_freeTextColumns = identifiers; }
    // Ask the permission rules before showing a column.
    void setChecksPermissions(bool checks) { m_checksPermissions = checks; }

    // Once the model is set: loads the stored columns (or hides the first-launch ones),
    // builds the column menu, and from the next turn of the event loop saves on every
    // column resize and when the application quits. On a first launch the columns are
    // fitted to the view and saved once it is laid out, never before; until the user
    // moves, resizes, shows or hides one, they are fitted again as the view's width
    // settles and as rows arrive, each wide enough for its values, at later launches too.
    void start();

    QMenu *columnMenu() const { return m_menu; }
    // Hangs the column menu under the item, for instance one of the menu bar's.
    void setMenuItemForSubmenu(QAction *item);
    // Takes the columns out of the view; they stay defined and in the menu.
    void removeTableColumns(const QStringList &identifiers);
    // The program's own showing of a column, first and at `width`: while the columns are
    // still the program's fit they are fitted again with it.
    void showColumnFirst(const QString &identifier, int width);
    // Shows or hides the column; false when the permission rules refused to show it.
    bool toggleColumnVisible(const QString &identifier);
    void saveVisibleColumnsInPreferences();

    bool tableColumnIsVisible(const QString &identifier) const { return indexOfTableColumnWithIdentifier(identifier) >= 0; }
    // Display index among the visible columns; -1 when not visible.
    int indexOfTableColumnWithIdentifier(const QString &identifier) const;
    PersistentColumns visibleColumns() const;
    PersistentColumns allColumns() const { return m_all; }
    // The logical index of a defined column, shown or not; -1 (logged) when none has
    // the identifier.
    int persistentTableColumnWithIdentifier(const QString &identifier) const;

Q_SIGNALS:
    // A hidden column was shown from the menu, at its width.
    void columnShown(int logicalIndex, int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString identifierOf(int logical) const;
    bool viewIsLaidOut() const;
    void fitFirstLaunch();
    void scheduleRefit();
    void userChangedColumns();
    // What a column's values need, up to a share of the view.
    double valuesWidth(int logical, double viewWidth) const;
    int logicalIndexOf(const QString &identifier) const;
    void apply(const PersistentColumns &visible);
    void buildMenu();
    Defaults &defaults() const;

    QPointer<QAbstractItemView> m_view;
    QPointer<QHeaderView> m_header;
    Defaults *m_defaults;
    QString m_key = PersistentColumnSet::defaultsKey(QString());
    QStringList m_hiddenOnFirstLaunch;
    QStringList m_freeTextColumns;
    PersistentColumns m_all;
    QMenu *m_menu = nullptr;
    int m_fixedColumn = -1;
    bool m_checksPermissions = false;
    // A first launch whose view has not been laid out yet: nothing is saved until it is.
    bool m_fitPending = false;
    // The columns are still the program's fit, not the user's choice.
    bool m_fitted = false;
    bool m_refitScheduled = false;
};
