/*
 * Ties a header view's sections to a stored column list. start() records the defined columns,
 * applies the stored or first-launch layout and builds the menu; the model must be set and the key
 * and options chosen before it. While m_fitted holds, resizes and new rows lead through
 * scheduleRefit() to fitFirstLaunch(), which measures, applies and saves. A user's change clears
 * m_fitted, and from then on widths are only saved. m_fitPending blocks saving until a fit has
 * run, and apply() blocks the header's signals so that the program's own changes are not taken for
 * the user's.
 */
#include "controls/tables/PersistentColumnsKeeper.h"

#include "controls/ControlsLogging.h"
#include "controls/tables/ColumnPermissions.h"
#include "foundation/settings/Defaults.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

using namespace Qt::StringLiterals;

// The view is the parent of both the keeper and the menu, so they are destroyed with it. The
// defaults object is only pointed to and must outlive the keeper.
PersistentColumnsKeeper::PersistentColumnsKeeper(QAbstractItemView *view, QHeaderView *header, Defaults *defaults)
    : QObject(view)
    , m_view(view)
    , m_header(header)
    , m_defaults(defaults)
{
    m_menu = new QMenu(view);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { m_menu->popup(m_header->mapToGlobal(pos)); });
}

Defaults &PersistentColumnsKeeper::defaults() const
{
    return m_defaults ? *m_defaults : Defaults::standard();
}

// Only a missing identifier falls back to the title. A valid but empty one stays empty, and
// buildMenu() then leaves that column out.
QString PersistentColumnsKeeper::identifierOf(int logical) const
{
    QAbstractItemModel *model = m_header->model();
    const QVariant id = model->headerData(logical, Qt::Horizontal, ColumnIdentifierRole);
    return id.isValid() ? id.toString() : model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
}

int PersistentColumnsKeeper::logicalIndexOf(const QString &identifier) const
{
    for (int logical = 0; logical < m_header->count(); ++logical) {
        if (identifierOf(logical) == identifier)
            return logical;
    }
    return -1;
}

// Goes by visual index to get the display order, and reads the header's present sizes. The fixed
// column is included, so callers that lay out the others must take it out.
PersistentColumns PersistentColumnsKeeper::visibleColumns() const
{
    PersistentColumns visible;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            visible.append({identifierOf(logical), double(m_header->sectionSize(logical))});
    }
    return visible;
}

int PersistentColumnsKeeper::indexOfTableColumnWithIdentifier(const QString &identifier) const
{
    const PersistentColumns visible = visibleColumns();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible.at(i).identifier == identifier)
            return i;
    }
    return -1;
}

// Hides all but the fixed column, then shows the listed ones packed from the left: with column 0
// fixed, date and notes land at positions 1 and 2. Unknown identifiers are skipped without using
// up a position, and hidden sections end up to the right.
void PersistentColumnsKeeper::apply(const PersistentColumns &visible)
{
    const QSignalBlocker blocker(m_header);
    for (int logical = 0; logical < m_header->count(); ++logical)
        m_header->setSectionHidden(logical, logical != m_fixedColumn);
    int position = 0;
    if (m_fixedColumn >= 0)
        m_header->moveSection(m_header->visualIndex(m_fixedColumn), position++);
    for (const PersistentColumn &column : visible) {
        const int logical = logicalIndexOf(column.identifier);
        if (logical < 0 || logical == m_fixedColumn)
            continue;
        m_header->setSectionHidden(logical, false);
        m_header->moveSection(m_header->visualIndex(logical), position++);
        m_header->resizeSection(logical, qRound(column.width));
    }
}

void PersistentColumnsKeeper::start()
{
    // Recorded before apply() hides anything, because a hidden section reports a size of 0.
    // Entries are in logical order, so an index into m_all is also a logical index.
    m_all.clear();
    for (int logical = 0; logical < m_header->count(); ++logical)
        m_all.append({identifierOf(logical), double(m_header->sectionSize(logical))});

    const std::optional<PersistentColumns> stored = PersistentColumnSet::read(defaults().objectForKey(m_key));
    m_fitPending = false;
    m_fitted = false;
    m_view->viewport()->removeEventFilter(this);
    m_header->viewport()->removeEventFilter(this);
    // Columns the program fitted and the user never touched are fitted again, to the rows
    // this launch shows: the first launch often fitted them to an empty list.
    const bool storedFit = stored && defaults().boolForKey(fittedKey());
    if (stored)
        apply(PersistentColumnSet::applyStored(m_all, *stored));
    else
        apply(PersistentColumnSet::firstLaunch(m_all, m_hiddenOnFirstLaunch));
    if (!stored || storedFit) {
        // A view not yet laid out has a viewport of no real width: fitting to it would
        // squeeze every column, and saving would keep them so.
        m_fitPending = true;
        m_fitted = true;
        m_view->viewport()->installEventFilter(this);
        // Resizing or moving a column starts with a press on the header.
        m_header->viewport()->installEventFilter(this);
        // If the view is not laid out yet, m_fitPending stays set and the resize seen by
        // eventFilter() brings the fit later.
        if (viewIsLaidOut())
            fitFirstLaunch();
        QAbstractItemModel *model = m_header->model();
        // Unique connections keep a second start() on the same model from adding duplicates.
        connect(model, &QAbstractItemModel::rowsInserted, this, &PersistentColumnsKeeper::scheduleRefit, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::modelReset, this, &PersistentColumnsKeeper::scheduleRefit, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::layoutChanged, this, &PersistentColumnsKeeper::scheduleRefit, Qt::UniqueConnection);
    }
    buildMenu();

    // Layout at start resizes columns too; those sizes are not the user's.
    QTimer::singleShot(0, this, [this] {
        // Only a user moves a column: the keeper's own moves go with the header's signals blocked.
        connect(m_header, &QHeaderView::sectionMoved, this, &PersistentColumnsKeeper::userChangedColumns);
        connect(m_header, &QHeaderView::sectionResized, this, &PersistentColumnsKeeper::saveVisibleColumnsInPreferences);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &PersistentColumnsKeeper::saveVisibleColumnsInPreferences);
    });
}

void PersistentColumnsKeeper::userChangedColumns()
{
    m_fitted = false;
}

void PersistentColumnsKeeper::scheduleRefit()
{
    if (!m_fitted || m_refitScheduled)
        return;
    m_refitScheduled = true;
    // A burst of rows or resizes in one turn fits once.
    QTimer::singleShot(0, this, [this] {
        m_refitScheduled = false;
        // The state is checked again because the user may have changed a column, or the view may
        // have gone or been hidden, since the timer was set.
        if (!m_fitted || !m_view || !viewIsLaidOut())
            return;
        m_fitPending = true;
        fitFirstLaunch();
    });
}

// In a view 900 wide, a column defined at 120 whose values need 700 is limited to 300, a third of
// the view; one needing 80 gets 80. A defined width above the third raises the limit.
double PersistentColumnsKeeper::valuesWidth(int logical, double viewWidth) const
{
    // Long notes would push every other column out of sight.
    return std::min<double>(m_view->sizeHintForColumn(logical), std::max(m_all.at(logical).width, viewWidth / 3));
}

// Qt delays the resize event of a hidden widget and marks it with this attribute, so until it is
// cleared the viewport's size is not to be relied on.
bool PersistentColumnsKeeper::viewIsLaidOut() const
{
    return m_view->isVisible() && !m_view->viewport()->testAttribute(Qt::WA_PendingResizeEvent);
}

// The filter sees a press before the header does, so m_fitted is already false when a drag's first
// resize is saved. The press alone counts as the user's change. Events are only observed and go on
// to their receiver.
bool PersistentColumnsKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // Only the viewports are watched, and the view is not asked: it may be going away.
    if (event->type() == QEvent::MouseButtonPress && m_header && watched == m_header->viewport())
        userChangedColumns();
    else if (event->type() == QEvent::Resize && m_fitted) {
        auto *viewport = static_cast<QWidget *>(watched);
        // A child's pending resize arrives as it is shown, once its view is visible. The
        // window's layout may settle over a few more resizes in this turn and later ones.
        if (viewport->parentWidget() && viewport->parentWidget()->isVisible())
            scheduleRefit();
    }
    return QObject::eventFilter(watched, event);
}

void PersistentColumnsKeeper::fitFirstLaunch()
{
    if (!m_fitPending || !m_view)
        return;
    // Cleared first, since the save at the end does nothing while a fit is pending.
    m_fitPending = false;
    if (m_fixedColumn >= 0) {
        // The outline's column stays first, as wide as its title and values; the others share the rest.
        const QSignalBlocker blocker(m_header);
        // Sized before the other columns because the room left for them is the viewport's width
        // less this one.
        const double need = std::max(
            {m_all.at(m_fixedColumn).width, double(m_header->sectionSizeHint(m_fixedColumn)), valuesWidth(m_fixedColumn, m_view->viewport()->width())});
        m_header->resizeSection(m_fixedColumn, qRound(need));
    }
    // The columns shown now (the rules may have taken some out) at their defined widths,
    // none narrower than its title, nor than its values where there is room.
    const double width = m_view->viewport()->width() - (m_fixedColumn >= 0 ? m_header->sectionSize(m_fixedColumn) : 0);
    PersistentColumns visible;
    QList<double> titles;
    QList<double> values;
    QList<bool> freeText;
    const PersistentColumns shown = visibleColumns();
    for (const PersistentColumn &column : shown) {
        const int logical = logicalIndexOf(column.identifier);
        if (logical == m_fixedColumn)
            continue;
        // The lists are filled together, so one index means the same column in each. Taking the
        // larger of title and values meets what leastWidths() expects.
        titles.append(std::max(m_header->minimumSectionSize(), m_header->sectionSizeHint(logical)));
        values.append(std::max(titles.constLast(), valuesWidth(logical, width)));
        freeText.append(m_freeTextColumns.contains(column.identifier));
        // Starting from the defined width, not the present one, keeps repeated fits from building
        // on each other.
        visible.append({column.identifier, m_all.at(logical).width});
    }
    const QList<double> least = PersistentColumnSet::leastWidths(titles, values, freeText, width);
    // A column defined at 60 with a least width of 90 enters the fit at 90, so the proportions are
    // taken from widths that already suffice.
    for (qsizetype i = 0; i < visible.size(); ++i)
        visible[i].width = std::max(visible.at(i).width, least.at(i));
    apply(PersistentColumnSet::fittedToWidth(visible, width, least, !m_header->stretchLastSection()));
    saveVisibleColumnsInPreferences();
}

void PersistentColumnsKeeper::buildMenu()
{
    m_menu->clear();
    QFont font = m_menu->font();
    font.setPointSize(10);
    for (int logical = 0; logical < m_all.size(); ++logical) {
        const QString identifier = m_all.at(logical).identifier;
        if (identifier.isEmpty() || logical == m_fixedColumn)
            continue;
        QString title = m_header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.isEmpty())
            title = u"no title given"_s;
        QAction *item = m_menu->addAction(title);
        item->setFont(font);
        item->setCheckable(true);
        item->setData(identifier);
        connect(item, &QAction::triggered, this, [this, identifier] { toggleColumnVisible(identifier); });
    }
    // The marks are set at each opening because columns also change by other routes, and because a
    // click flips an item's mark even when the toggle is refused.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        const QList<QAction *> items = m_menu->actions();
        for (QAction *item : items)
            item->setChecked(tableColumnIsVisible(item->data().toString()));
    });
}

// Returns false for an unknown or fixed column as well as for a refused one. Permission is asked
// only for showing; hiding is not checked.
bool PersistentColumnsKeeper::toggleColumnVisible(const QString &identifier)
{
    const int logical = logicalIndexOf(identifier);
    if (logical < 0 || logical == m_fixedColumn)
        return false;
    const bool showing = m_header->isSectionHidden(logical);
    if (showing && m_checksPermissions && !ColumnPermissions::current().mayShowColumn(identifier))
        return false;
    PersistentColumns visible = visibleColumns();
    // apply() keeps the fixed column in front, so it is the first entry. Left in, it would end up
    // behind a newly shown column in the list.
    if (m_fixedColumn >= 0)
        visible.removeFirst();
    userChangedColumns();
    // The defined width is passed because the hidden section's present size is 0. This must follow
    // the reading of `showing`, which it would reverse.
    apply(PersistentColumnSet::toggle(visible, m_all.at(logical)));
    if (showing)
        Q_EMIT columnShown(logical, m_header->sectionSize(logical));
    saveVisibleColumnsInPreferences();
    return true;
}

void PersistentColumnsKeeper::setMenuItemForSubmenu(QAction *item)
{
    // The item shares the header's own menu and does not take ownership of it.
    if (item)
        item->setMenu(m_menu);
}

void PersistentColumnsKeeper::removeTableColumns(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const int logical = logicalIndexOf(identifier);
        if (logical >= 0 && m_header)
            m_header->setSectionHidden(logical, true);
    }
    // One request after the loop covers all the removals, and it does nothing once the user has
    // changed the columns.
    scheduleRefit();
}

// Neither asks for permission nor emits columnShown, and leaves a column that is already visible
// where it is. A width of 0 or less keeps the size the header restores.
void PersistentColumnsKeeper::showColumnFirst(const QString &identifier, int width)
{
    const int logical = logicalIndexOf(identifier);
    if (logical < 0 || logical == m_fixedColumn || !m_header->isSectionHidden(logical))
        return;
    {
        // Not the user's move: the header's signals would take it for one.
        const QSignalBlocker blocker(m_header);
        m_header->setSectionHidden(logical, false);
        m_header->moveSection(m_header->visualIndex(logical), m_fixedColumn >= 0 ? 1 : 0);
        if (width > 0)
            m_header->resizeSection(logical, width);
    }
    // The view does not hear the blocked header signals, so the repaint is requested here.
    m_view->viewport()->update();
    scheduleRefit();
}

void PersistentColumnsKeeper::saveVisibleColumnsInPreferences()
{
    if (m_fitPending)
        return;
    defaults().setValue(m_key, PersistentColumnSet::write(visibleColumns()));
    // The flag is written along with the columns, so the next start() can tell a fit to be redone
    // from widths to be kept.
    if (m_fitted)
        defaults().setValue(fittedKey(), true);
    else
        defaults().removeObjectForKey(fittedKey());
}

QString PersistentColumnsKeeper::fittedKey() const
{
    return m_key + u" Fitted"_s;
}

// Searches the columns recorded by start(), so before that call nothing is found.
int PersistentColumnsKeeper::persistentTableColumnWithIdentifier(const QString &identifier) const
{
    for (int logical = 0; logical < m_all.size(); ++logical) {
        if (m_all.at(logical).identifier == identifier)
            return logical;
    }
    qCWarning(lcControls).noquote() << u"couldn't find table column with identifier %1"_s.arg(identifier);
    return -1;
}
