/*
 * Draws the controls' pictures in code and registers each with ImageLookup under a name.
 * registerAll() hands over drawing functions rather than finished pixmaps; the helpers mostly take
 * their colours as arguments, so the states of one control differ only in the values passed. A
 * QPixmap needs a QGuiApplication, so the functions must not be called before there is one.
 */
#include "controls/ControlImages.h"

#include "controls/Drawing.h"
#include "controls/ImageLookup.h"

#include <QPainter>
#include <QPainterPath>

namespace ControlImages {

namespace {

    QPixmap blank(int width, int height)
    {
        QPixmap image(width, height);
        // A new pixmap holds undefined pixels, so it must be cleared before anything is drawn over
        // part of it.
        image.fill(Qt::transparent);
        return image;
    }

    QPixmap gradientStrip(const QColor &top, const QColor &bottom, const QColor &edge)
    {
        QPixmap image = blank(8, 24);
        QPainter painter(&image);
        Drawing::fillVerticalGradient(painter, QRectF(image.rect()), top, bottom);
        painter.setPen(edge);
        // The edge takes the last of the 24 rows. The columns are all alike, so the strip can be
        // stretched sideways without a visible change.
        painter.drawLine(0, 23, 7, 23);
        return image;
    }

    QPixmap cautionStripes()
    {
        QPixmap image(16, 12);
        image.fill(QColor(250, 204, 40));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stripes repeat every 8 pixels in a tile 16 wide, so tiles laid side by side join. At
        // the top, the copy moved right spans x 14 to 18 and is cut at 16; the copy moved left
        // spans -2 to 2 and supplies the rest at 0 to 2.
        QPainterPath stripe;
        stripe.moveTo(0, 12);
        stripe.lineTo(6, 0);
        stripe.lineTo(10, 0);
        stripe.lineTo(4, 12);
        stripe.closeSubpath();
        painter.fillPath(stripe, QColor(30, 30, 30));
        painter.fillPath(stripe.translated(8, 0), QColor(30, 30, 30));
        painter.fillPath(stripe.translated(-8, 0), QColor(30, 30, 30));
        return image;
    }

    QPixmap closeButton(const QColor &disc)
    {
        QPixmap image = blank(12, 12);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(QPointF(3.5, 3.5), QPointF(8.5, 8.5));
        painter.drawLine(QPointF(8.5, 3.5), QPointF(3.5, 8.5));
        return image;
    }

    QPixmap addButton(const QColor &sign)
    {
        QPixmap image = blank(16, 16);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(sign, 2));
        painter.drawLine(QPointF(8, 3), QPointF(8, 13));
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
        return image;
    }

} // namespace

void registerAll()
{
    using Drawing::white;
    ImageLookup::registerImage(QStringLiteral("edit_mode"), cautionStripes);
    ImageLookup::registerImage(QStringLiteral("empty32"), [] { return blank(32, 32); });
    ImageLookup::registerImage(QStringLiteral("unselected_cell_background"), [] { return gradientStrip(white(0.98), white(0.86), white(0.6)); });
    ImageLookup::registerImage(QStringLiteral("highlighted_cell_background"), [] { return gradientStrip(white(0.70), white(0.60), white(0.45)); });
    ImageLookup::registerImage(QStringLiteral("selected_cell_background"),
                               [] { return gradientStrip(QColor(150, 190, 235), QColor(70, 125, 205), QColor(40, 80, 150)); });
    ImageLookup::registerImage(QStringLiteral("graphite_table_column_header"), [] {
        QPixmap image = blank(8, 17);
        QPainter painter(&image);
        Drawing::fillVerticalGradient(painter, QRectF(image.rect()), white(0.93), white(0.80));
        painter.setPen(white(0.55));
        painter.drawLine(0, 16, 7, 16);
        return image;
    });
    // The white value falls from rest to rollover to pressed: 0.55, 0.42, 0.30 here, and 0.40,
    // 0.28, 0.15 for the AquaTabNew pictures.
    ImageLookup::registerImage(QStringLiteral("AquaTabClose_Front"), [] { return closeButton(white(0.55)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabClose_Front_Pressed"), [] { return closeButton(white(0.30)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabClose_Front_Rollover"), [] { return closeButton(white(0.42)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabNew"), [] { return addButton(white(0.40)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabNewPressed"), [] { return addButton(white(0.15)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabNewRollover"), [] { return addButton(white(0.28)); });
}

} // namespace ControlImages
