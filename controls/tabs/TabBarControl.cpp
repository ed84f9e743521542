/*
 * Lets a TabBarStyle measure and paint the tabs while QTabBar keeps layout, selection and clicks.
 * Size hints go from a TabCell through the style into QTabBar's layout; painting reads that layout
 * back through cellFrame(). Because cells may be drawn away from their layout place, hover uses
 * the drawn frames and mouse presses are mapped back before QTabBar sees them.
 */
#include "controls/tabs/TabBarControl.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Both values live in one QVariantMap kept as the tab's data, so other code must not put its own
// data there.
const QString CountKey = QStringLiteral("count");
const QString IndicatorKey = QStringLiteral("indicator");
} // namespace

TabBarControl::TabBarControl(QWidget *parent)
    : QTabBar(parent)
{
    setAttribute(Qt::WA_Hover);
}

TabBarControl::~TabBarControl() = default;

bool TabBarControl::setStyleNamed(const QString &name)
{
    std::unique_ptr<TabBarStyle> style = TabBarStyle::create(name);
    if (!style)
        return false;
    m_style = std::move(style);
    updateGeometry();
    update();
    return true;
}

QString TabBarControl::styleName() const
{
    return m_style ? m_style->name() : QString();
}

void TabBarControl::setTabObjectCount(int index, int count)
{
    // Reads the whole map, changes one key and writes it back, so the indicator flag survives a
    // new count.
    QVariantMap data = tabData(index).toMap();
    data.insert(CountKey, count);
    setTabData(index, data);
    updateGeometry();
    update();
}

int TabBarControl::tabObjectCount(int index) const
{
    // A tab without the key, or an index without a tab, gives 0, which the cell treats as no
    // counter.
    return tabData(index).toMap().value(CountKey).toInt();
}

void TabBarControl::setTabIndicatorVisible(int index, bool visible)
{
    QVariantMap data = tabData(index).toMap();
    data.insert(IndicatorKey, visible);
    setTabData(index, data);
    updateGeometry();
    update();
}

bool TabBarControl::isTabIndicatorVisible(int index) const
{
    return tabData(index).toMap().value(IndicatorKey).toBool();
}

qreal TabBarControl::availableCellWidth() const
{
    if (!m_style)
        return width();
    return width() - m_style->leftMarginForTabBarControl() - m_style->rightMarginForTabBarControl();
}

QRectF TabBarControl::cellFrame(int index) const
{
    return QRectF(tabRect(index)).translated(m_style ? m_style->leftMarginForTabBarControl() : 0, 0);
}

TabCell TabBarControl::cellForIndex(int index, bool measuring) const
{
    TabCell cell;
    // The frame stays empty while measuring, because tabRect() comes from the very layout these
    // size hints feed.
    if (!measuring)
        cell.frame = cellFrame(index);
    cell.label = tabText(index);
    cell.icon = tabIcon(index).pixmap(16, 16);
    cell.selected = index == currentIndex();
    cell.highlighted = index == m_hoverIndex;
    cell.hasCloseButton = tabsClosable();
    cell.indicatorVisible = isTabIndicatorVisible(index);
    cell.count = tabObjectCount(index);
    // Marks cells that begin at or past the right edge: in a bar 200 wide, one at 200 is marked
    // and one at 199 is not.
    cell.inOverflowMenu = !measuring && cell.frame.left() >= width();
    return cell;
}

QList<TabCell> TabBarControl::cells() const
{
    QList<TabCell> all;
    for (int i = 0; i < count(); ++i)
        all.append(cellForIndex(i, false));
    return all;
}

QSize TabBarControl::tabSizeHint(int index) const
{
    if (!m_style)
        return QTabBar::tabSizeHint(index);
    // Rounds up so the label keeps its full width: 80.2 becomes 81.
    return QSize(int(std::ceil(m_style->desiredWidthOfTabCell(cellForIndex(index, true)))), 22);
}

QSize TabBarControl::minimumTabSizeHint(int index) const
{
    if (!m_style)
        return QTabBar::minimumTabSizeHint(index);
    return QSize(int(std::ceil(m_style->minimumWidthOfTabCell(cellForIndex(index, true)))), 22);
}

void TabBarControl::paintEvent(QPaintEvent *event)
{
    if (!m_style) {
        QTabBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QString placeholder = accessibleName().isEmpty() ? objectName() : accessibleName();
    m_style->drawTabBar(painter, *this, placeholder, cells());
}

bool TabBarControl::event(QEvent *event)
{
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverLeave) {
        // Stays -1 when the pointer leaves or is over no cell.
        int hover = -1;
        if (event->type() == QEvent::HoverMove) {
            const QPointF at = static_cast<QHoverEvent *>(event)->position();
            for (int i = 0; i < count() && hover < 0; ++i) {
                if (cellFrame(i).contains(at))
                    hover = i;
            }
        }
        if (hover != m_hoverIndex) {
            m_hoverIndex = hover;
            update();
        }
    }
    return QTabBar::event(event);
}

// QTabBar finds tabs where it lays them out; the cells may be drawn elsewhere.
QMouseEvent TabBarControl::shifted(const QMouseEvent &event) const
{
    const int index = [&] {
        for (int i = 0; i < count(); ++i) {
            if (cellFrame(i).contains(event.position()))
                return i;
        }
        return -1;
    }();
    // With a cell drawn at x 5 for a tab laid out at x 0, a press at 25 becomes 20. Outside the
    // cells, (-1, -1) hits no tab.
    const QPointF local = index >= 0 ? event.position() - cellFrame(index).topLeft() + QPointF(tabRect(index).topLeft()) : QPointF(-1, -1);
    return QMouseEvent(event.type(), local, event.scenePosition(), event.globalPosition(), event.button(), event.buttons(), event.modifiers());
}

void TabBarControl::mousePressEvent(QMouseEvent *event)
{
    QMouseEvent moved = shifted(*event);
    QTabBar::mousePressEvent(&moved);
}

void TabBarControl::mouseReleaseEvent(QMouseEvent *event)
{
    QMouseEvent moved = shifted(*event);
    QTabBar::mouseReleaseEvent(&moved);
}
