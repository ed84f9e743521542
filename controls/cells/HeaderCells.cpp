/*
 * Draws table headers from stretched background images. In the graphite and metal headers,
 * paintSection() lays the image under each section, fetches the title from the model and hands it
 * to the virtual drawTitle(), so the metal one changes the lettering without repeating the rest.
 * The blue header paints one image across the whole viewport, then lets the base class draw the
 * sections over it, choosing image and text colour by keyboard focus.
 */
#include "controls/cells/HeaderCells.h"

#include "controls/drawing/Drawing.h"
#include "controls/shared/ImageLookup.h"

#include <QPainter>

using namespace Qt::StringLiterals;

ZYRTableColumnHeaderCell::ZYRTableColumnHeaderCell(Qt::Orientation orientation, QWidget *parent)
    : ZYRTableColumnHeaderCell(orientation, u"graphite_table_column_header.tif"_s, parent)
{
}

ZYRTableColumnHeaderCell::ZYRTableColumnHeaderCell(Qt::Orientation orientation, const QString &imageName, QWidget *parent)
    : QHeaderView(orientation, parent)
    , m_background(ImageLookup::imageNamed(imageName))
{
}

QRect ZYRTableColumnHeaderCell::titleFrame(const QRect &section, qreal tableWidth)
{
    // Zero stands for no table width set.
    if (tableWidth == 0)
        return section;
    return QRect(section.x(), section.y(), int(tableWidth), section.height());
}

QFont ZYRTableColumnHeaderCell::titleFont(const QRect &frame) const
{
    QFont title = font();
    // A font set in pixels reports a point size of -1, so the resolved size is asked for instead.
    const qreal size = title.pointSizeF() > 0 ? title.pointSizeF() : QFontInfo(title).pointSizeF();
    const int lineHeight = QFontMetrics(title).height();
    if (lineHeight > frame.height() && frame.height() > 0)
        title.setPointSizeF(std::max(1.0, size * frame.height() / lineHeight));
    return title;
}

QString ZYRTableColumnHeaderCell::sectionTitle(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
}

void ZYRTableColumnHeaderCell::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!m_background.isNull())
        painter->drawPixmap(rect, m_background);
    drawTitle(painter, rect, sectionTitle(logicalIndex));
}

void ZYRTableColumnHeaderCell::drawTitle(QPainter *painter, const QRect &rect, const QString &title) const
{
    painter->save();
    painter->setFont(titleFont(rect));
    painter->setPen(Qt::black);
    painter->drawText(titleFrame(rect, m_tableWidth), Qt::AlignCenter, title);
    painter->restore();
}

iTableColumnHeaderCell::iTableColumnHeaderCell(Qt::Orientation orientation, QWidget *parent)
    : ZYRTableColumnHeaderCell(orientation, u"metal_column_header.png"_s, parent)
{
}

void iTableColumnHeaderCell::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    ZYRTableColumnHeaderCell::paintSection(painter, rect, logicalIndex);
    // Drawn after the title so that the line stays on top, on the last pixel column inside the
    // section.
    if (m_drawsDivider) {
        painter->save();
        painter->setPen(Qt::darkGray);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->restore();
    }
}

void iTableColumnHeaderCell::drawTitle(QPainter *painter, const QRect &rect, const QString &title) const
{
    // The light copy of the engraving sits one pixel lower.
    const QRect frame = rect.adjusted(2, 2, -2, -1);
    // The font is fitted to the reduced frame, not the section: a section 24 high leaves 21 for
    // the title.
    Drawing::drawEngravedText(*painter, QRectF(frame), Qt::AlignLeft | Qt::AlignTop, title, titleFont(frame), QColor::fromRgbF(1, 1, 1, 0.7f), Qt::black);
}

ZYRBlueHeaderView::ZYRBlueHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
    , m_headerImage(ImageLookup::imageNamed(u"blue_header"_s))
    , m_dimmedHeaderImage(ImageLookup::imageNamed(u"gray_header"_s))
{
    // Both colours follow hasFocus(), so a click must be able to give the header the focus.
    setFocusPolicy(Qt::ClickFocus);
}

QRect ZYRBlueHeaderView::headerRectOfColumn(int logicalIndex) const
{
    // The position is in viewport coordinates and so already allows for scrolling.
    return QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), headerHeight);
}

QSize ZYRBlueHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (orientation() == Qt::Horizontal)
        size.setHeight(headerHeight);
    return size;
}

void ZYRBlueHeaderView::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before the base class opens its own on the viewport.
        QPainter painter(viewport());
        const QPixmap &image = hasFocus() ? m_headerImage : m_dimmedHeaderImage;
        if (!image.isNull())
            painter.drawPixmap(viewport()->rect(), image);
    }
    QHeaderView::paintEvent(event);
}

void ZYRBlueHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QString title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    painter->save();
    painter->setPen(hasFocus() ? QColor(Qt::white) : QColor(Qt::black));
    painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->restore();
}

void ZYRBlueHeaderView::focusInEvent(QFocusEvent *event)
{
    QHeaderView::focusInEvent(event);
    // The background spans all sections, so a focus change repaints the whole viewport.
    viewport()->update();
}

void ZYRBlueHeaderView::focusOutEvent(QFocusEvent *event)
{
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}
