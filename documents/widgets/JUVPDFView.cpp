/*
 * Passes painting to QPdfView only while a ready document with at least one page is set; otherwise
 * it fills the viewport with the palette's background brush.
 */
#include "documents/widgets/JUVPDFView.h"

#include <QPainter>
#include <QPdfDocument>

JUVPDFView::JUVPDFView(QWidget *parent)
    : QPdfView(parent)
{
}

bool JUVPDFView::showsDocument() const
{
    return document() && document()->status() == QPdfDocument::Status::Ready && document()->pageCount() > 0;
}

void JUVPDFView::paintEvent(QPaintEvent *event)
{
    if (showsDocument()) {
        QPdfView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().brush(backgroundRole()));
}
