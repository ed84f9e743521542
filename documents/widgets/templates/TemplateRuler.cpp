/*
 * Draws a ruler over the first page's text area and edits the indents and tab stops of the
 * paragraph at the text cursor. Positions are kept in points from the left edge of the text area;
 * xOf and pointsAt convert them to and from the ruler's pixels. A press picks a marker or adds a
 * tab stop, moves rewrite the paragraph format, and the release ends the drag or removes the tab.
 * No format is stored here: each step reads it from the document and writes it back through apply.
 */
#include "documents/widgets/templates/TemplateRuler.h"

#include "documents/widgets/templates/TemplatePageView.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int kHeight = 24;
constexpr qreal kGrip = 5;
constexpr qreal kPointsPerInch = 72;

// A marker's triangle pointing down (at the top) or up (at the bottom).
QPainterPath triangle(qreal x, qreal y, bool down)
{
    QPainterPath path;
    path.moveTo(x - kGrip, y);
    path.lineTo(x + kGrip, y);
    path.lineTo(x, down ? y + kGrip : y - kGrip);
    path.closeSubpath();
    return path;
}

} // namespace

TemplateRuler::TemplateRuler(TemplatePageView &pages, QWidget *parent)
    : QWidget(parent)
    , m_pages(pages)
{
    setObjectName(QStringLiteral("ruler"));
    setMouseTracking(false);
    // The scene is taken once, so the page view must already have it. Its changes repaint the
    // ruler, which keeps the markers in step with edits and cursor moves in the text.
    connect(m_pages.scene(), &QGraphicsScene::changed, this, qOverload<>(&QWidget::update));
}

QSize TemplateRuler::sizeHint() const
{
    return QSize(200, kHeight);
}

qreal TemplateRuler::xOf(qreal points) const
{
    // Both widgets are measured against the window they share, so the ruler stays aligned when the
    // pages are moved sideways. With a left page margin of 72 and a scale of 1.5, 36 points lie
    // 162 pixels right of the page view's edge.
    const qreal origin = m_pages.mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    return origin + (m_pages.documentRectForPageNumber(0).left() + points) * m_pages.scale();
}

qreal TemplateRuler::pointsAt(qreal x) const
{
    return (x - xOf(0)) / m_pages.scale();
}

QTextBlockFormat TemplateRuler::currentFormat() const
{
    return m_pages.textItem()->textCursor().blockFormat();
}

void TemplateRuler::apply(const QTextBlockFormat &format)
{
    QTextCursor cursor = m_pages.textItem()->textCursor();
    // This replaces the whole block format, so callers start from currentFormat() to keep the
    // properties they don't change. With a selection, it reaches all the selected paragraphs.
    cursor.setBlockFormat(format);
    update();
}

TemplateRuler::Marker TemplateRuler::markerAt(QPointF position, int *tab) const
{
    const QTextBlockFormat format = currentFormat();
    const qreal width = m_pages.documentRectForPageNumber(0).width();
    // The first-line and left markers share an x when the text indent is 0; the ruler's upper and
    // lower halves tell them apart. Tabs are tried last, so an indent marker wins where they
    // overlap, and `tab` is written only when Tab is returned.
    const bool top = position.y() < kHeight / 2.0;
    if (top && std::abs(position.x() - xOf(format.leftMargin() + format.textIndent())) <= kGrip)
        return Marker::FirstLine;
    if (!top && std::abs(position.x() - xOf(format.leftMargin())) <= kGrip)
        return Marker::Left;
    if (!top && std::abs(position.x() - xOf(width - format.rightMargin())) <= kGrip)
        return Marker::Right;
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    for (int i = 0; i < tabs.size(); ++i)
        if (std::abs(position.x() - xOf(tabs.at(i).position)) <= kGrip) {
            *tab = i;
            return Marker::Tab;
        }
    return Marker::None;
}

void TemplateRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const qreal width = m_pages.documentRectForPageNumber(0).width();
    painter.fillRect(QRectF(QPointF(xOf(0), 2), QPointF(xOf(width), kHeight - 2)), palette().base());
    painter.setPen(palette().color(QPalette::Text));
    QFont small = font();
    small.setPointSizeF(7);
    painter.setFont(small);
    // Eighths of an inch, inches numbered.
    for (int eighth = 0; eighth * kPointsPerInch / 8 <= width; ++eighth) {
        // Ticks are 9 points apart: eighth 4 falls at 36 points with a tick of 5, and eighth 8 at
        // 72 points with a tick of 8 and the number 1.
        const qreal x = xOf(eighth * kPointsPerInch / 8);
        const qreal tick = eighth % 8 == 0 ? 8 : (eighth % 4 == 0 ? 5 : 3);
        painter.drawLine(QPointF(x, kHeight - 2 - tick), QPointF(x, kHeight - 2));
        if (eighth % 8 == 0 && eighth > 0)
            painter.drawText(QPointF(x + 2, 10), QString::number(eighth / 8));
    }
    const QTextBlockFormat format = currentFormat();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawPath(triangle(xOf(format.leftMargin() + format.textIndent()), 2, true));
    painter.drawPath(triangle(xOf(format.leftMargin()), kHeight - 2, false));
    painter.drawPath(triangle(xOf(width - format.rightMargin()), kHeight - 2, false));
    for (const QTextOption::Tab &tab : format.tabPositions()) {
        const qreal x = xOf(tab.position);
        painter.drawLine(QPointF(x, kHeight - 10), QPointF(x, kHeight - 4));
        painter.drawLine(QPointF(x, kHeight - 4), QPointF(x + 5, kHeight - 4));
    }
}

void TemplateRuler::mousePressEvent(QMouseEvent *event)
{
    // A press within kGrip pixels of a marker only picks it up; the format stays as it is until
    // the mouse moves.
    m_dragged = markerAt(event->position(), &m_draggedTab);
    if (m_dragged != Marker::None || event->button() != Qt::LeftButton)
        return;
    const qreal position = pointsAt(event->position().x());
    if (position < 0 || position > m_pages.documentRectForPageNumber(0).width())
        return;
    QTextBlockFormat format = currentFormat();
    QList<QTextOption::Tab> tabs = format.tabPositions();
    tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
    std::sort(tabs.begin(), tabs.end(), [](const auto &a, const auto &b) { return a.position < b.position; });
    format.setTabPositions(tabs);
    apply(format);
    m_dragged = Marker::Tab;
    // Sorting may have moved the new tab, so its index is looked up: 100 added to 72 and 144 gets
    // index 1. The same press can then go on to drag it.
    m_draggedTab = int(tabs.indexOf(QTextOption::Tab(position, QTextOption::LeftTab)));
}

void TemplateRuler::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragged == Marker::None)
        return;
    const qreal width = m_pages.documentRectForPageNumber(0).width();
    const qreal position = std::clamp(pointsAt(event->position().x()), 0.0, width);
    QTextBlockFormat format = currentFormat();
    switch (m_dragged) {
    case Marker::FirstLine:
        // The indent is relative to the left margin and may be negative: a margin of 36 with the
        // marker at 20 gives -16, a hanging first line.
        format.setTextIndent(position - format.leftMargin());
        break;
    case Marker::Left:
        // The first line keeps its place on the page.
        format.setTextIndent(format.leftMargin() + format.textIndent() - position);
        // Set after the indent, which needs the old margin. From margin 36 and indent 18, a drag
        // to 50 gives indent 4, and the first line still starts at 54.
        format.setLeftMargin(position);
        break;
    case Marker::Right:
        format.setRightMargin(width - position);
        break;
    case Marker::Tab: {
        QList<QTextOption::Tab> tabs = format.tabPositions();
        // The list is not sorted again while dragging, so m_draggedTab keeps pointing at the same
        // tab even when it passes another.
        if (m_draggedTab >= 0 && m_draggedTab < tabs.size())
            tabs[m_draggedTab].position = position;
        format.setTabPositions(tabs);
        break;
    }
    case Marker::None:
        break;
    }
    apply(format);
}

void TemplateRuler::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go of a tab outside the ruler removes it. During the drag it was only clamped to the
    // text width, so returning before the release keeps it.
    if (m_dragged == Marker::Tab && !rect().contains(event->position().toPoint())) {
        QTextBlockFormat format = currentFormat();
        QList<QTextOption::Tab> tabs = format.tabPositions();
        if (m_draggedTab >= 0 && m_draggedTab < tabs.size())
            tabs.removeAt(m_draggedTab);
        format.setTabPositions(tabs);
        apply(format);
    }
    m_dragged = Marker::None;
    m_draggedTab = -1;
}
