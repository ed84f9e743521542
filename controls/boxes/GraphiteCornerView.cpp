/*
 * Fetches the header picture once, when the view is made, and stretches it over the whole corner
 * at each paint.
 */
#include "controls/boxes/GraphiteCornerView.h"

#include "controls/shared/ImageLookup.h"

#include <QPainter>

GraphiteCornerView::GraphiteCornerView(QWidget *parent)
    : QWidget(parent)
    , m_image(ImageLookup::imageNamed(QStringLiteral("graphite_table_column_header.tif")))
{
}

void GraphiteCornerView::paintEvent(QPaintEvent *)
{
    QPainter(this).drawPixmap(rect(), m_image);
}
