/*
 * Lays pages out in unscaled points and paints those that meet the exposed area. The page set-up,
 * page count and scale determine the widget's fixed size, so each setter for them calls
 * updateFrame() and then update(). Sizing and painting share the same rectangle methods, and the
 * scale is applied only in sizeHint() and to the painter.
 */
#include "documents/widgets/MultiplePageView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

MultiplePageView::MultiplePageView(QWidget *parent)
    : QWidget(parent)
{
    updateFrame();
}

// The pages already held are kept as they are; only the sheets and frames around them follow the
// new set-up.
void MultiplePageView::setPrintInfo(const PageSetup &pageSetup)
{
    m_pageSetup = pageSetup;
    updateFrame();
    update();
}

void MultiplePageView::setPages(std::shared_ptr<const JUVDataLayout::PrintedPages> pages)
{
    m_pages = std::move(pages);
    setNumberOfPages(m_pages ? m_pages->pageCount() : 0);
    update();
}

void MultiplePageView::setNumberOfPages(int pages)
{
    m_numberOfPages = std::max(0, pages);
    updateFrame();
    update();
}

void MultiplePageView::setScale(qreal scale)
{
    // Written as a negated comparison so that not-a-number is refused along with zero and negative
    // scales.
    if (!(scale > 0) || scale == m_scale)
        return;
    m_scale = scale;
    updateFrame();
    update();
}

// Separators lie only between sheets: three pages of 842 points give 3 * 842 + 2 * 5 = 2536.
QSizeF MultiplePageView::frameSize() const
{
    const QSizeF paper = m_pageSetup.pageLayout().fullRect(QPageLayout::Point).size();
    const qreal separators = m_numberOfPages > 1 ? PageSeparatorHeight * (m_numberOfPages - 1) : 0;
    return QSizeF(paper.width(), m_numberOfPages * paper.height() + separators);
}

QSizeF MultiplePageView::documentSizeInPage() const
{
    // The printed text has no padding of its own: its area is the paper within the margins.
    return m_pageSetup.pageLayout().paintRect(QPageLayout::Point).size();
}

// With paper 842 points high, page 2 starts at (842 + 5) * 2 = 1694.
QRectF MultiplePageView::pageRectForPageNumber(int page) const
{
    const QSizeF paper = m_pageSetup.pageLayout().fullRect(QPageLayout::Point).size();
    return QRectF(QPointF(0, (paper.height() + PageSeparatorHeight) * page), paper);
}

QRectF MultiplePageView::documentRectForPageNumber(int page) const
{
    const QMarginsF margins = m_pageSetup.pageLayout().margins(QPageLayout::Point);
    return QRectF(pageRectForPageNumber(page).topLeft() + QPointF(margins.left(), margins.top()), documentSizeInPage());
}

void MultiplePageView::setLineColor(const QColor &color)
{
    m_lineColor = color;
    update();
}

void MultiplePageView::setMarginColor(const QColor &color)
{
    m_marginColor = color;
    update();
}

QSize MultiplePageView::sizeHint() const
{
    const QSizeF size = frameSize() * m_scale;
    // Rounded up so that a fraction of a pixel is not cut off: 595 points at 1.5 is 892.5, hence
    // 893.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void MultiplePageView::updateFrame()
{
    setFixedSize(sizeHint());
}

void MultiplePageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.scale(m_scale, m_scale);
    const QRectF dirty(event->rect().topLeft() / m_scale, event->rect().size() / m_scale);
    painter.fillRect(dirty, m_marginColor);
    const qreal step = pageRectForPageNumber(1).top();
    // Without pages the upper bound of the clamps below would be -1, under their lower bound,
    // which std::clamp does not allow.
    if (m_numberOfPages == 0 || step <= 0)
        return;
    // A step covers a sheet and the separator below it. With a step of 847, an area from 900 to
    // 1700 paints pages 1 and 2, and a strip at 844 inside the separator still belongs to page 0,
    // which draws it.
    const int first = std::clamp(int(dirty.top() / step), 0, m_numberOfPages - 1);
    const int last = std::clamp(int(dirty.bottom() / step), 0, m_numberOfPages - 1);
    for (int page = first; page <= last; ++page) {
        const QRectF sheet = pageRectForPageNumber(page);
        const QRectF text = documentRectForPageNumber(page);
        painter.setPen(QPen(m_lineColor, 1));
        // The frame is moved one point outwards to stay clear of the text area.
        painter.drawRect(text.adjusted(-1, -1, 1, 1));
        if (page + 1 < m_numberOfPages)
            painter.fillRect(QRectF(sheet.left(), sheet.bottom(), sheet.width(), PageSeparatorHeight), m_lineColor);
        // setNumberOfPages() can ask for more sheets than there are pages; the extra ones show
        // just their frame.
        if (m_pages && page < m_pages->pageCount()) {
            // Saving the painter keeps this page's translation from adding to the next one's.
            painter.save();
            painter.translate(text.topLeft());
            m_pages->drawPage(painter, page);
            painter.restore();
        }
    }
}
