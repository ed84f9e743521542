#include "controls/tables/ZYROutlineView.h"

#include <QPaintEvent>
#include <QPainter>

ZYROutlineView::ZYROutlineView(QWidget *parent)
    : EditingList<QTreeView>(parent)
{
    m_endOfEdit = EndOfEdit::JobEventOutline;
    m_gestures.before = ListGestures::BeforeClick::JobEventDrawer;
    m_gestures.emptyDoubleClick = ListGestures::EmptyDoubleClick::AddJobEvent;
    m_gestures.deleteKey = ListGestures::DeleteKey::DeleteJobEvent;
    m_gestures.keysToCellBeingEdited = true;
    m_gestures.keysToWindowWithChildWindows = true;
}

void ZYROutlineView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        const QRect area = event->rect();
        const int band = qMax(1, sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4);
        // Bands count from the top of the outline, also below its last row.
        const int offset = verticalOffset();
        // The rows' text takes the palette's colour, so the bands take its grounds; the
        // light blue band stays where the ground is light.
        const QColor base = palette().color(QPalette::Base);
        const QColor banded = base.lightnessF() >= 0.5 ? bandColor() : palette().color(QPalette::AlternateBase);
        for (int i = (area.top() + offset) / band; i * band - offset < area.bottom() + 1; ++i)
            painter.fillRect(QRect(area.left(), i * band - offset, area.width(), band).intersected(area), i % 2 == 0 ? banded : base);
        painter.setPen(base.lightnessF() >= 0.5 ? QColor(Qt::lightGray) : base.lighter(180));
        for (int visual = 0; visual < header()->count(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (header()->isSectionHidden(logical))
                continue;
            const int x = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
            painter.drawLine(x, area.top(), x, area.bottom());
        }
    }
    QTreeView::paintEvent(event);
}
