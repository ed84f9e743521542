/*
 * Draws small pixmaps with QPainter and hands the functions that draw them to ImageLookup.
 * Registering draws nothing: a painter runs when its image is first asked for and no resource file
 * supplies it, and the lookup then keeps the result. The helpers take colours, sizes or a side, so
 * the states of one control share a single shape. They hold no state between calls, and each
 * returns a new pixmap.
 */
#include "controls/shared/ControlImages.h"

#include "controls/drawing/Drawing.h"
#include "controls/shared/ImageLookup.h"

#include <QPainter>
#include <QPainterPath>

namespace ControlImages {

namespace {

    using Drawing::white;

    // A new QPixmap has undefined contents, so the fill is what makes the pixels that no later
    // drawing touches transparent.
    QPixmap blank(int width, int height)
    {
        QPixmap image(width, height);
        image.fill(Qt::transparent);
        return image;
    }

    // Eight pixels wide and 24 high, with every column alike, so the strip can be repeated or
    // stretched sideways without a visible seam.
    QPixmap gradientStrip(const QColor &top, const QColor &bottom, const QColor &edge)
    {
        QPixmap image = blank(8, 24);
        QPainter painter(&image);
        Drawing::fillVerticalGradient(painter, QRectF(image.rect()), top, bottom);
        painter.setPen(edge);
        // Drawn after the gradient, which covers all 24 rows, so the edge colour replaces the last
        // one, row 23. Without antialiasing the line fills exactly that row.
        painter.drawLine(0, 23, 7, 23);
        return image;
    }

    // A tile that joins itself sideways: the stripes repeat every 8 pixels and the tile is 16
    // wide, two full periods. A new width has to stay a multiple of 8. The slant moves a stripe by
    // 6 pixels over the height, so tiles stacked vertically do not line up.
    QPixmap cautionStripes()
    {
        QPixmap image(16, 12);
        image.fill(QColor(250, 204, 40));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath stripe;
        stripe.moveTo(0, 12);
        stripe.lineTo(6, 0);
        stripe.lineTo(10, 0);
        stripe.lineTo(4, 12);
        stripe.closeSubpath();
        painter.fillPath(stripe, QColor(30, 30, 30));
        painter.fillPath(stripe.translated(8, 0), QColor(30, 30, 30));
        // The copy moved right spans x 14 to 18 at the top and is cut at 16. This copy, at -2 to 2
        // there, supplies the missing two pixels at the left edge, where the next tile continues
        // the stripe.
        painter.fillPath(stripe.translated(-8, 0), QColor(30, 30, 30));
        return image;
    }

    // A white cross on a disc: the tab bar's close buttons, the search field's cancel button.
    QPixmap closeButton(const QColor &disc, int size = 12)
    {
        QPixmap image = blank(size, size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        // Half a pixel in from each side keeps the smoothed rim inside the image: size 12 gives a
        // circle from 0.5 to 11.5.
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        painter.setPen(QPen(Qt::white, 1.5));
        // The cross spans 5 pixels at any size and stays centred: size 12 gives 3.5 and 8.5, size
        // 14 gives 4.5 and 9.5.
        const qreal near = (size - 5) / 2.0, far = size - near;
        painter.drawLine(QPointF(near, near), QPointF(far, far));
        painter.drawLine(QPointF(far, near), QPointF(near, far));
        return image;
    }

    // The search field: its rounded ends, the middle between them and the magnifier with
    // the scope menu's arrow.
    constexpr int SearchHeight = 22;

    QPixmap searchCap(bool left)
    {
        QPixmap image = blank(12, SearchHeight);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(white(0.59));
        painter.setBrush(Qt::white);
        // Both ends come from one 23-pixel-wide shape that the 12-pixel image cuts in half. The
        // left cap starts it at 0.5 and loses its right part; the right cap starts it at -11.5, so
        // that it ends at 11.5. The radius of 10.5 is half the height of 21, which makes the ends
        // full half circles.
        painter.drawRoundedRect(QRectF(left ? 0.5 : -11.5, 0.5, 23, SearchHeight - 1), 10.5, 10.5);
        return image;
    }

    // Has to match the caps it sits between: their outline, centred on y 0.5 and 21.5, covers
    // pixel rows 0 and 21, the rows drawn here in the same colour. Change the height, colour or
    // line width in both places.
    QPixmap searchMiddle()
    {
        QPixmap image(4, SearchHeight);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(white(0.59));
        painter.drawLine(0, 0, 3, 0);
        painter.drawLine(0, SearchHeight - 1, 3, SearchHeight - 1);
        return image;
    }

    QPixmap searchMagnifier()
    {
        QPixmap image = blank(20, 14);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.35), 1.6));
        painter.drawEllipse(QRectF(1.5, 1.5, 7.5, 7.5));
        // The handle starts on the lens's rim: (8, 8) lies about 3.9 from the centre at (5.25,
        // 5.25), and the radius is 3.75.
        painter.drawLine(QPointF(8, 8), QPointF(11.5, 11.5));
        // The arrow is filled only; the magnifier's 1.6 pen would thicken it and round off its
        // small shape.
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.35));
        painter.drawPolygon(QPolygonF({QPointF(13, 9), QPointF(19, 9), QPointF(16, 12.5)}));
        return image;
    }

    QPixmap addButton(const QColor &sign)
    {
        QPixmap image = blank(16, 16);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 2 wide centred on the whole coordinate 8 covers 7 to 9, two full pixels, so the
        // sign stays crisp in spite of antialiasing. The pen's square caps lengthen each arm by a
        // pixel, to run from 2 to 14.
        painter.setPen(QPen(sign, 2));
        painter.drawLine(QPointF(8, 3), QPointF(8, 13));
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
        return image;
    }

} // namespace

// Calling it again would put these painters back in place of others registered since under the
// same names, and drop the pictures already cached for them.
void registerAll()
{
    ImageLookup::registerImage(QStringLiteral("edit_mode"), cautionStripes);
    ImageLookup::registerImage(QStringLiteral("empty32"), [] { return blank(32, 32); });
    ImageLookup::registerImage(QStringLiteral("unselected_cell_background"), [] { return gradientStrip(white(0.98), white(0.86), white(0.6)); });
    ImageLookup::registerImage(QStringLiteral("highlighted_cell_background"), [] { return gradientStrip(white(0.70), white(0.60), white(0.45)); });
    ImageLookup::registerImage(QStringLiteral("selected_cell_background"),
                               [] { return gradientStrip(QColor(150, 190, 235), QColor(70, 125, 205), QColor(40, 80, 150)); });
    // Not a gradientStrip, whose height is fixed at 24: this header is 17 high, with its edge in
    // row 16.
    ImageLookup::registerImage(QStringLiteral("graphite_table_column_header"), [] {
        QPixmap image = blank(8, 17);
        QPainter painter(&image);
        Drawing::fillVerticalGradient(painter, QRectF(image.rect()), white(0.93), white(0.80));
        painter.setPen(white(0.55));
        painter.drawLine(0, 16, 7, 16);
        return image;
    });
    // The source lists' selection strips: blue with the keyboard, grey without; dark enough
    // at their lightest for the white text on them to keep 4.5:1.
    ImageLookup::registerImage(QStringLiteral("highlight_blue"), [] { return gradientStrip(QColor(55, 110, 195), QColor(30, 80, 170), QColor(20, 60, 140)); });
    ImageLookup::registerImage(QStringLiteral("highlight_grey"), [] { return gradientStrip(white(0.44), white(0.36), white(0.30)); });
    ImageLookup::registerImage(QStringLiteral("metal_column_header"), [] { return gradientStrip(white(0.90), white(0.74), white(0.50)); });
    ImageLookup::registerImage(QStringLiteral("blue_header"), [] { return gradientStrip(QColor(120, 170, 230), QColor(50, 105, 195), QColor(35, 75, 150)); });
    ImageLookup::registerImage(QStringLiteral("gray_header"), [] { return gradientStrip(white(0.88), white(0.70), white(0.55)); });
    // The disc darkens from rest (0.55) through rollover (0.42) to pressed (0.30). The add
    // button's sign below follows the same order with 0.40, 0.28 and 0.15.
    ImageLookup::registerImage(QStringLiteral("AquaTabClose_Front"), [] { return closeButton(white(0.55)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabClose_Front_Pressed"), [] { return closeButton(white(0.30)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabClose_Front_Rollover"), [] { return closeButton(white(0.42)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabNew"), [] { return addButton(white(0.40)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabNewPressed"), [] { return addButton(white(0.15)); });
    ImageLookup::registerImage(QStringLiteral("AquaTabNewRollover"), [] { return addButton(white(0.28)); });
    ImageLookup::registerImage(QStringLiteral("LeftSearchCap"), [] { return searchCap(true); });
    ImageLookup::registerImage(QStringLiteral("MiddleSearch"), searchMiddle);
    ImageLookup::registerImage(QStringLiteral("RightSearchCap"), [] { return searchCap(false); });
    ImageLookup::registerImage(QStringLiteral("SearchMagnifier"), searchMagnifier);
    // The cancel button from light to dark, for its throbbing.
    for (int shade = -3; shade <= 2; ++shade)
        ImageLookup::registerImage(QStringLiteral("stop.%1").arg(shade), [shade] { return closeButton(white(0.59 - 0.06 * shade), 14); });
}

} // namespace ControlImages
