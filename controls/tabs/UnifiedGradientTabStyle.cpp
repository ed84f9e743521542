/*
 * Measures and paints tabs from TabCell values alone, keeping no state per tab. Each cell is laid
 * out from both ends: close button and icon from the left, busy indicator and counter from the
 * right, title in what remains. The rectangle methods, cellWidth() and drawInteriorWithTabCell()
 * repeat the same distances, so a change to one must be made in the others or parts will overlap.
 * The button images can be written to a keyed archive and read back.
 */
#include "controls/tabs/UnifiedGradientTabStyle.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"
#include "controls/shared/ImageLookup.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {
constexpr qreal MarginX = 6;
constexpr qreal MarginY = 3;
// Space between neighbouring parts, and also the distance of close button, icon and counter from
// the top of the cell.
constexpr qreal Gap = 4;
constexpr qreal IconSide = 16;

QColor darkGray()
{
    return Drawing::white(1.0 / 3.0);
}

QByteArray pngData(const QPixmap &image)
{
    // A null image becomes an empty array, which fromPng() turns back into a null image, so a
    // missing picture survives the round trip.
    QByteArray data;
    if (image.isNull())
        return data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QPixmap fromPng(const QByteArray &data)
{
    QPixmap image;
    if (!data.isEmpty())
        image.loadFromData(data, "PNG");
    return image;
}
} // namespace

UnifiedGradientTabStyle::UnifiedGradientTabStyle()
    : m_unifiedCloseButton(ImageLookup::imageNamed(QStringLiteral("AquaTabClose_Front")))
    , m_unifiedCloseButtonDown(ImageLookup::imageNamed(QStringLiteral("AquaTabClose_Front_Pressed")))
    , m_unifiedCloseButtonOver(ImageLookup::imageNamed(QStringLiteral("AquaTabClose_Front_Rollover")))
    , m_addTabButtonImage(ImageLookup::imageNamed(QStringLiteral("AquaTabNew")))
    , m_addTabButtonPressedImage(ImageLookup::imageNamed(QStringLiteral("AquaTabNewPressed")))
    , m_addTabButtonRolloverImage(ImageLookup::imageNamed(QStringLiteral("AquaTabNewRollover")))
{
}

QFont UnifiedGradientTabStyle::titleFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

QFont UnifiedGradientTabStyle::countFont()
{
    return titleFont();
}

qreal UnifiedGradientTabStyle::objectCounterWidth(int count) const
{
    const qreal text = QFontMetricsF(countFont()).horizontalAdvance(QString::number(count));
    // Leaves 4 on either side of the digits but never goes below 20: text 10 wide gives 20, text
    // 17 wide gives 25.
    return std::max<qreal>(20, text + 8);
}

QRectF UnifiedGradientTabStyle::closeButtonRectForTabCell(const TabCell &cell) const
{
    if (!cell.hasCloseButton)
        return {};
    return QRectF(QPointF(cell.frame.x() + MarginX, cell.frame.y() + Gap), QSizeF(m_unifiedCloseButton.size()));
}

QRectF UnifiedGradientTabStyle::iconRectForTabCell(const TabCell &cell) const
{
    if (!cell.hasIcon())
        return {};
    QRectF rect(cell.frame.x() + MarginX, cell.frame.y() + Gap, IconSide, IconSide);
    // Makes room for the close button: with an image 14 wide, the icon starts at 6 + 14 + 4 = 24
    // from the cell's left.
    if (cell.hasCloseButton && !cell.closeButtonSuppressed)
        rect.translate(m_unifiedCloseButton.width() + Gap, 0);
    return rect;
}

QRectF UnifiedGradientTabStyle::indicatorRectForTabCell(const TabCell &cell) const
{
    if (!cell.indicatorVisible)
        return {};
    return QRectF(cell.frame.right() - MarginX - IconSide, cell.frame.y() + 2, IconSide, IconSide);
}

QRectF UnifiedGradientTabStyle::objectCounterRectForTabCell(const TabCell &cell) const
{
    if (cell.count == 0)
        return {};
    const qreal width = objectCounterWidth(cell.count);
    qreal x = cell.frame.right() - MarginX - width;
    // Clears the indicator's 16 plus a gap of 4. With the cell's right edge at 100 and a counter
    // 20 wide, x goes from 74 to 54; the counter then ends at 74, 4 before the indicator at 78.
    if (cell.indicatorVisible)
        x -= 20;
    return QRectF(x, cell.frame.y() + Gap, width, 14);
}

qreal UnifiedGradientTabStyle::cellWidth(const TabCell &cell, qreal titleWidth) const
{
    // Adds up the parts from left to right. An icon, a title of 50 and a counter of 20 give 6 + 20
    // + 50 + 4 + 20 + 6 = 106. The 20 added for an icon or an indicator is its side of 16 plus a
    // gap.
    qreal width = MarginX;
    if (cell.hasCloseButton && !cell.closeButtonSuppressed)
        width += m_unifiedCloseButton.width() + Gap;
    if (cell.hasIcon())
        width += 20;
    width += titleWidth;
    if (cell.count != 0)
        width += Gap + objectCounterWidth(cell.count);
    if (cell.indicatorVisible)
        width += 20;
    return width + MarginX;
}

qreal UnifiedGradientTabStyle::desiredWidthOfTabCell(const TabCell &cell) const
{
    return cellWidth(cell, QFontMetricsF(titleFont()).horizontalAdvance(cell.label));
}

qreal UnifiedGradientTabStyle::minimumWidthOfTabCell(const TabCell &cell) const
{
    // Reserves 30 for the title whatever its length; drawing elides a label that does not fit.
    return cellWidth(cell, 30);
}

void UnifiedGradientTabStyle::drawTabBar(QPainter &painter, const QWidget &bar, const QString &placeholder, const QList<TabCell> &cells) const
{
    const QRectF rect = QRectF(bar.rect());
    // Stops one unit short to leave the last row to the line below: in a bar 26 high the gradient
    // ends at 25 and the line is centred on 25.5.
    const QRectF fill(rect.x(), rect.y(), rect.width(), rect.height() - 1);
    Drawing::fillVerticalGradient(painter, fill, QColor::fromRgbF(214 / 255.f, 221 / 255.f, 229 / 255.f, 0.9f),
                                  QColor::fromRgbF(201 / 255.f, 210 / 255.f, 226 / 255.f));
    painter.setPen(QPen(Drawing::white(0.576), 1));
    painter.drawLine(QPointF(rect.left(), rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
    // Without tabs, the placeholder takes the place of the cells, in the same size as the titles
    // but not set bold here.
    if (cells.isEmpty()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(11);
        painter.setFont(font);
        painter.setPen(darkGray());
        painter.drawText(rect.adjusted(0, 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop, placeholder);
        return;
    }
    for (const TabCell &cell : cells) {
        if (!cell.inOverflowMenu)
            drawTabCell(painter, cell);
    }
}

void UnifiedGradientTabStyle::drawTabCell(QPainter &painter, const TabCell &cell) const
{
    // The half-unit inset centres the one-wide outline on pixels instead of between them. It also
    // empties a frame no more than 1 wide or high, which is then skipped with its contents.
    const QRectF r = cell.frame.adjusted(0.5, 0.5, -0.5, -0.5);
    if (r.isEmpty())
        return;
    // Square top corners, rounded bottom ones.
    const qreal radius = std::min<qreal>(4, r.height() / 2);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.left(), r.bottom() - radius);
    // Qt measures these angles counter-clockwise from three o'clock, so 180 plus 90 runs from the
    // left side down to the bottom edge, and 270 plus 90 from there up to the right side.
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 180, 90);
    path.lineTo(r.right() - radius, r.bottom());
    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, 90);
    path.lineTo(r.topRight());
    path.closeSubpath();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection is tested first, so a selected tab keeps its look under the pointer.
    if (cell.selected)
        Drawing::fillVerticalGradient(painter, path, Drawing::white(0.791), Drawing::white(0.91));
    else if (cell.highlighted)
        Drawing::fillVerticalGradient(painter, path, Drawing::white(0.73), Drawing::white(0.70));
    else
        Drawing::fillVerticalGradient(painter, path, Drawing::white(0.79, 0.7), Drawing::white(0.71, 0.6));
    painter.setPen(QPen(Drawing::white(0.576), 1));
    painter.drawPath(path);
    painter.restore();
    drawInteriorWithTabCell(painter, cell);
}

void UnifiedGradientTabStyle::drawInteriorWithTabCell(QPainter &painter, const TabCell &cell) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // These two edges move inwards as parts are drawn, and what is left between them holds the
    // title.
    qreal left = cell.frame.x() + MarginX;
    qreal right = cell.frame.right() - MarginX;
    if (cell.hasCloseButton && !cell.closeButtonSuppressed) {
        // Pressed wins over rollover. The place comes from the normal image whichever is drawn.
        const QPixmap &image = cell.closeButtonPressed ? m_unifiedCloseButtonDown : (cell.closeButtonOver ? m_unifiedCloseButtonOver : m_unifiedCloseButton);
        const QRectF rect = closeButtonRectForTabCell(cell);
        painter.drawPixmap(rect.topLeft(), image);
        left = rect.right() + Gap;
    }
    if (cell.hasIcon()) {
        const QRectF rect = iconRectForTabCell(cell);
        painter.drawPixmap(rect.toRect(), cell.icon);
        left = rect.right() + Gap;
    }
    if (cell.indicatorVisible) {
        // A still busy mark: the bar cannot spin it while the tab bar is idle.
        const QRectF rect = indicatorRectForTabCell(cell).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(darkGray(), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: starting at twelve o'clock, the arc runs 270
        // degrees clockwise and leaves the upper left quarter open.
        painter.drawArc(rect, 90 * 16, -270 * 16);
        // Undoes the inset of 2 before taking the gap: with the cell's right edge at 100, the
        // inset mark starts at 80 and the title must end by 74.
        right = rect.left() - 2 - Gap;
    }
    if (cell.count != 0) {
        const QRectF rect = objectCounterRectForTabCell(cell);
        // The radius is half the counter's height of 14, which makes its ends full half circles.
        painter.fillPath(RoundRect::bezierPathWithRoundedRect(rect, 7), darkGray());
        painter.setFont(countFont());
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
        painter.drawText(rect, Qt::AlignCenter, QString::number(cell.count));
        // Replaces the limit set by the indicator, since the counter's rectangle already lies to
        // the left of it.
        right = rect.left() - Gap;
    }
    // In a very narrow cell the left edge can pass the right one; the width then becomes 0 instead
    // of negative.
    const QRectF titleRect(left, cell.frame.y(), std::max<qreal>(0, right - left), cell.frame.height());
    painter.setFont(titleFont());
    painter.setPen(darkGray());
    const QString title = QFontMetricsF(titleFont()).elidedText(cell.label, Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignCenter, title);
    painter.restore();
}

void UnifiedGradientTabStyle::encodeWithCoder(KeyedArchiver &coder) const
{
    // Each key must match its counterpart in initWithCoder(). Only the images are written, not the
    // left margin.
    coder.encodeData(pngData(m_unifiedCloseButton), QStringLiteral("unifiedCloseButton"));
    coder.encodeData(pngData(m_unifiedCloseButtonDown), QStringLiteral("unifiedCloseButtonDown"));
    coder.encodeData(pngData(m_unifiedCloseButtonOver), QStringLiteral("unifiedCloseButtonOver"));
    coder.encodeData(pngData(m_addTabButtonImage), QStringLiteral("addTabButtonImage"));
    coder.encodeData(pngData(m_addTabButtonPressedImage), QStringLiteral("addTabButtonPressedImage"));
    coder.encodeData(pngData(m_addTabButtonRolloverImage), QStringLiteral("addTabButtonRolloverImage"));
}

bool UnifiedGradientTabStyle::initWithCoder(KeyedUnarchiver &coder)
{
    m_unifiedCloseButton = fromPng(coder.decodeData(QStringLiteral("unifiedCloseButton")));
    m_unifiedCloseButtonDown = fromPng(coder.decodeData(QStringLiteral("unifiedCloseButtonDown")));
    m_unifiedCloseButtonOver = fromPng(coder.decodeData(QStringLiteral("unifiedCloseButtonOver")));
    m_addTabButtonImage = fromPng(coder.decodeData(QStringLiteral("addTabButtonImage")));
    m_addTabButtonPressedImage = fromPng(coder.decodeData(QStringLiteral("addTabButtonPressedImage")));
    m_addTabButtonRolloverImage = fromPng(coder.decodeData(QStringLiteral("addTabButtonRolloverImage")));
    return true;
}

void UnifiedGradientTabStyle::registerArchiveClass()
{
    // Uses the same string as archiveClassName(); change the two together.
    Archivable::registerClass<UnifiedGradientTabStyle>(QStringLiteral("UnifiedGradientTabStyle"));
}
