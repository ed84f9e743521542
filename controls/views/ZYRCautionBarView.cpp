/*
 * Tiles one striped picture from left to right, each copy stretched to the widget's height.
 */
#include "controls/views/ZYRCautionBarView.h"

#include "controls/shared/ImageLookup.h"

#include <QPainter>

namespace {
QPixmap stripes()
{
    return ImageLookup::imageNamed(QStringLiteral("edit_mode.tif"));
}
} // namespace

ZYRCautionBarView::ZYRCautionBarView(QWidget *parent)
    : QWidget(parent)
{
}

QSize ZYRCautionBarView::sizeHint() const
{
    return QSize(200, stripes().height());
}

void ZYRCautionBarView::paintEvent(QPaintEvent *)
{
    const QPixmap image = stripes();
    // Besides having nothing to draw, a width of 0 would keep the loop below from ever advancing.
    if (image.isNull() || image.width() <= 0)
        return;
    QPainter painter(this);
    for (int x = 0; x < width(); x += image.width())
        painter.drawPixmap(QRect(x, 0, image.width(), height()), image);
}
