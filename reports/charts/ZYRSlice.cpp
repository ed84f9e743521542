/*
 * Turns a value and an angle range into a pie wedge with a label. The frame gives the radius and
 * centre, drawInSuperView stores the angles, and the wedge is built from these afresh at each
 * call. Drawing takes two steps: prepareToDraw fills the cached tile and the label's text and
 * rectangles, and draw then reads them, so a change of angle, image, label or selection needs
 * prepareToDraw again before it shows properly. createSubslices divides the slice's angle among
 * its child records and returns new slices that are already placed.
 */
#include "reports/charts/ZYRSlice.h"

#include "foundation/numbers/CurrencyText.h"
#include "reports/ReportsLogging.h"
#include "reports/charts/ZYRGraphMainLayerHelper.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr qreal kPieInset = 0.85 * 0.5;
constexpr qreal kPieLift = 12;
// The wedge's path runs through the centre, so outlining a slice that fills the circle would draw
// a stray radius across the pie. The limits sit just under 360 because the angles are floats.
constexpr float kNoOutlineAngle = 359.98f;
constexpr float kNoImageOutlineAngle = 359.998f;
constexpr qreal kTileFraction = 0.2;
constexpr qreal kLabelCorner = 3;

// Reads each row as 32-bit pixels, so the image must be in such a format; tile() converts before
// it calls this. Stops at the first row holding a pixel that is not opaque.
bool everyPixelOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// A one-point outline drawn as lines, not as a stroked shape filled again: the outlines of
// 200 slices would cost more than their fills.
QPen outline(const QColor &color)
{
    QPen pen(color, 1);
    // Cosmetic keeps the line at the same width on the device whatever scale the painter has.
    pen.setCosmetic(true);
    return pen;
}
} // namespace

ZYRSlice::ZYRSlice(const ZYRGraphMainLayerHelper *layer)
    : m_layer(layer)
    , m_lineColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f))
{
}

void ZYRSlice::setValue(const Decimal &value)
{
    m_value = value;
    // This overwrites the share too, so a caller that wants a share other than the value has to
    // call setShare afterwards, as createSubslices does.
    m_share = value.toDouble();
}

void ZYRSlice::setFillColor(const QColor &color)
{
    // An invalid colour is kept as invalid: createSubslices and the drawing code test for it, and
    // drawing then falls back to grey.
    m_fillColor = color.isValid() ? color.toRgb() : QColor();
}

void ZYRSlice::setFillImage(const QImage &image)
{
    m_fillImage = image;
    // tile() compares just the scale, so without this reset it would go on returning the old
    // image's tile at an unchanged scale.
    m_tile = QImage();
}

void ZYRSlice::setFrame(const QRectF &frame)
{
    m_frame = frame;
}

void ZYRSlice::drawInSuperView(float startAngle, float sizeAngle)
{
    // A NaN or infinite angle becomes 0. A size of 0 or less stands for no wedge, and the label
    // point then stays where it was.
    m_startAngle = std::isfinite(startAngle) ? startAngle : 0;
    m_sizeAngle = std::isfinite(sizeAngle) ? sizeAngle : 0;
    if (m_sizeAngle <= 0)
        return;
    // The name's label stands centred on the rim; without a name, the rim point itself.
    const QPointF rim = pointAtAngle(m_startAngle + m_sizeAngle / 2, radius());
    if (m_label.isEmpty()) {
        m_labelPoint = rim;
        return;
    }
    const QSizeF size = textSize(m_label);
    // The label point is the text's lower left corner, and y grows downwards: a 40 by 12 text on a
    // rim point of (100, 50) gets (80, 56).
    m_labelPoint = QPointF(rim.x() - size.width() / 2, rim.y() + size.height() / 2);
}

qreal ZYRSlice::radius() const
{
    return std::max<qreal>(0, std::min(m_frame.width(), m_frame.height()) * kPieInset);
}

QPointF ZYRSlice::centerPoint() const
{
    // The pie is centred across the frame but rests 12 above its bottom edge. In a 200 by 200
    // frame at the origin the radius is 85 and the centre (100, 103), so the pie spans 18 to 188
    // vertically.
    return QPointF(m_frame.center().x(), m_frame.bottom() - radius() - kPieLift);
}

QPointF ZYRSlice::pointAtAngle(double degrees, qreal radius) const
{
    const double radians = degrees * std::numbers::pi / 180;
    const QPointF center = centerPoint();
    // The sine is subtracted because y grows downwards: 90 degrees has to land above the centre.
    return QPointF(center.x() + radius * std::cos(radians), center.y() - radius * std::sin(radians));
}

QPainterPath ZYRSlice::bezierPath() const
{
    QPainterPath path;
    if (m_sizeAngle <= 0)
        return path;
    const QPointF center = centerPoint();
    const qreal r = radius();
    path.moveTo(center);
    // arcTo joins the centre to the start of the arc by a line, and it counts degrees
    // counter-clockwise from 3 o'clock as the slice does, so the angles need no conversion.
    path.arcTo(QRectF(center.x() - r, center.y() - r, 2 * r, 2 * r), m_startAngle, m_sizeAngle);
    path.closeSubpath();
    return path;
}

double ZYRSlice::percentOfPie() const
{
    // Without a layer the slice is its own total and comes out at 100 percent.
    const double total = m_layer ? m_layer->totalShare() : m_share;
    // Written as a negation so that a NaN total is caught along with zero and negative ones.
    if (!(total > 0) || !std::isfinite(m_share))
        return 0;
    const double percent = m_share / total * 100;
    return std::isfinite(percent) ? percent : 0;
}

QString ZYRSlice::valueAsString() const
{
    // The test is for null, not for empty: a value label set to an empty, non-null string replaces
    // the number with nothing.
    if (!m_valueLabel.isNull())
        return m_valueLabel;
    return localizedString(m_value);
}

QString ZYRSlice::displayLabel() const
{
    if (m_label.isEmpty())
        return valueAsString();
    // The percentage at two decimals in the user's number form.
    const QString percent = QLocale().toString(percentOfPie(), 'f', 2);
    return m_label + u'\n' + valueAsString() + QStringLiteral(" (") + percent + QStringLiteral("%)");
}

QFont ZYRSlice::labelFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(10);
    return font;
}

QSizeF ZYRSlice::textSize(const QString &text)
{
    if (text.isEmpty())
        return QSizeF();
    const QFontMetricsF metrics(labelFont());
    // This overload breaks the text at the newline that displayLabel puts in, which the one taking
    // just a string does not. The huge box keeps the text from being confined.
    return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).size();
}

QRectF ZYRSlice::labelRect()
{
    return labelRectForLabelSize(textSize(displayLabel()));
}

QRectF ZYRSlice::smallLabelRect()
{
    return labelRectForLabelSize(textSize(m_label));
}

// Moves m_labelPoint as well as returning the rectangle, so text placed from the label point has
// to be positioned after this call. The tests use the edges from before any move.
QRectF ZYRSlice::labelRectForLabelSize(const QSizeF &size)
{
    // The label point is the lower left corner of the text; the rectangle reaches 8/3 to its
    // left and 4/3 below it.
    const QRectF bounds = m_layer ? m_layer->bounds() : m_frame;
    const qreal w = size.width(), h = size.height();
    QPointF p = m_labelPoint;
    const qreal x0 = p.x() - 8.0 / 3;
    const qreal bottom0 = p.y() + 4.0 / 3;
    const qreal top0 = bottom0 - (h + 2);
    // A rectangle ending less than 10 from the right edge is moved to end 12 from it. With the
    // edge at 300, a width of 60 and the point at x 250, the rectangle would end at 311.33; the
    // point moves left by 23.33 and the rectangle ends at 288.
    if (x0 + w + 4 + 10 >= bounds.right())
        p.rx() -= x0 + w + 4 - bounds.right() + 12;
    if (bounds.left() > x0 || x0 < 2) {
        p.rx() += bounds.left() < 0 ? 6 + 12 : (bounds.left() - x0) + 12;
        if (p.x() < 1)
            p.setX(6);
    }
    if (top0 < bounds.top())
        p.ry() += bounds.top() - top0 + 12;
    if (bottom0 > bounds.bottom())
        p.ry() -= bottom0 - bounds.bottom() + 12;
    m_labelPoint = p;
    return QRectF(p.x() - 8.0 / 3, p.y() + 4.0 / 3 - (h + 2), w + 4, h + 2);
}

const QImage &ZYRSlice::tile(qreal scale)
{
    if (m_tile.isNull() || !qFuzzyCompare(scale, m_tileScale)) {
        // At least one pixel each way: 3 pixels at scale 0.1 round to 0, and scaling to an empty
        // size would give a null image.
        const QSize size(std::max(1, qRound(m_fillImage.width() * scale)), std::max(1, qRound(m_fillImage.height() * scale)));
        // An image, not a pixmap: the view draws its slices on a thread of its own. Without
        // alpha when every pixel is opaque, as a pixmap would hold it: the blend differs.
        m_tile = m_fillImage.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (everyPixelOpaque(m_tile))
            m_tile.reinterpretAsFormat(QImage::Format_RGB32);
        m_tileScale = scale;
    }
    return m_tile;
}

void ZYRSlice::prepareToDraw()
{
    // Cleared before the early return, so that a slice that is too small or has no angle leaves no
    // old label for draw to show.
    m_drawnLabelText.clear();
    const QRectF bounds = m_layer ? m_layer->bounds() : m_frame;
    if (bounds.width() < 100 || bounds.height() < 100 || m_sizeAngle <= 0)
        return;
    if (!m_fillImage.isNull() && m_showImageBackground) {
        const qreal side = std::min(bounds.width(), bounds.height());
        // The image is first shrunk to the layer's shorter side, then to a fifth of that. An 800
        // by 600 image in a 400 by 300 layer gives k = 0.375, a scale of 0.075 and a tile of 60 by
        // 45.
        qreal k = 1;
        if (m_fillImage.width() > side)
            k = side / m_fillImage.width();
        else if (m_fillImage.height() > side)
            k = side / m_fillImage.height();
        tile(k * kTileFraction);
    }
    // Selection brings out the full label even where the slice's own label is switched off.
    if (m_shouldDrawLabel || m_selected)
        placeLabel(m_selected);
}

void ZYRSlice::draw(QPainter &painter) const
{
    const QRectF bounds = m_layer ? m_layer->bounds() : m_frame;
    if (bounds.width() < 100 || bounds.height() < 100 || m_sizeAngle <= 0)
        return;
    const QPainterPath wedge = bezierPath();
    painter.save();
    // The shadow goes down first, so the wedge covers all of it but the part that sticks out
    // below.
    if (m_selected)
        painter.fillPath(wedge.translated(0, 2), QColor::fromRgbF(0, 0, 0, 0.3f));
    if (!m_fillImage.isNull() && m_showImageBackground) {
        // Filling the wedge with the tiles clips them to it: no clip path, which would cost a
        // mask of the whole picture a slice.
        QBrush brush(m_tile);
        // Tiles start from the pie's centre rather than the painter's origin, so the pattern moves
        // with the pie.
        brush.setTransform(QTransform::fromTranslate(centerPoint().x(), centerPoint().y()));
        painter.fillPath(wedge, brush);
        if (m_lineColor.isValid() && m_sizeAngle <= kNoImageOutlineAngle) {
            painter.setPen(outline(QColor(m_lineColor.red(), m_lineColor.green(), m_lineColor.blue())));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(wedge);
        }
    } else {
        // Rebuilding the colour from its three channels drops any alpha, so a translucent fill
        // colour is painted opaque.
        const QColor fill = m_fillColor.isValid() ? QColor(m_fillColor.red(), m_fillColor.green(), m_fillColor.blue()) : QColor(128, 128, 128);
        const QColor line = m_lineColor.isValid() ? QColor(m_lineColor.red(), m_lineColor.green(), m_lineColor.blue()) : fill;
        painter.setBrush(fill);
        painter.setPen(m_sizeAngle >= kNoOutlineAngle ? QPen(Qt::NoPen) : outline(line));
        painter.drawPath(wedge);
    }
    painter.restore();
    if (!m_drawnLabelText.isEmpty())
        drawLabel(painter);
}

void ZYRSlice::placeLabel(bool full)
{
    if (m_sizeAngle <= 0)
        return;
    const QString text = full ? displayLabel() : m_label;
    if (text.isEmpty())
        return;
    const QSizeF size = textSize(text);
    // The label is centred on the middle of the arc, 4 inside the rim, and raised by 3 on the next
    // line.
    const QPointF mid = pointAtAngle(m_startAngle + m_sizeAngle / 2, radius() - 4);
    m_labelPoint = QPointF(mid.x() - size.width() / 2, mid.y() + size.height() / 2 - 3);
    // Either call may shift m_labelPoint, which is why the text rectangle is computed from it
    // further down and not before.
    QRectF rect = full ? labelRect() : smallLabelRect();
    const QRectF bounds = m_layer ? m_layer->bounds() : m_frame;
    if (rect.bottom() > bounds.bottom()) {
        m_labelPoint.ry() -= rect.bottom() - bounds.bottom();
        rect.moveBottom(bounds.bottom() - 2);
    }
    m_drawnLabelText = text;
    m_drawnLabelRect = rect;
    m_drawnTextRect = QRectF(m_labelPoint.x(), m_labelPoint.y() - size.height(), size.width() + 1, size.height());
}

void ZYRSlice::drawLabel(QPainter &painter) const
{
    painter.save();
    const QColor ground = !m_fillImage.isNull() ? QColor(128, 128, 128)
        : m_fillColor.isValid()                 ? QColor(m_fillColor.red(), m_fillColor.green(), m_fillColor.blue())
                                                : QColor(128, 128, 128);
    painter.setBrush(ground);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRoundedRect(m_drawnLabelRect, kLabelCorner, kLabelCorner);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(m_drawnTextRect, Qt::AlignLeft | Qt::AlignTop, m_drawnLabelText);
    painter.restore();
}

std::vector<std::unique_ptr<ZYRSlice>> ZYRSlice::createSubslices() const
{
    QList<ZYRSliceChild> records;
    Decimal total;
    for (const ZYRSliceChild &child : m_children) {
        // The value of a skipped child is not lost from the pie: with a parent of 100 and children
        // of 60, 30 and -10, the total is 90 and the remainder slice below gets 10.
        if (child.value.isNaN() || child.value.isNegative()) {
            qCWarning(lcReports) << "a child of" << m_label << "worth" << child.value << "makes no slice";
            continue;
        }
        records.append(child);
        total += child.value;
    }
    // Exact: only a real difference makes the remainder, never a rounding of the values.
    if (total < m_value) {
        // Without an item of its own: it has no children to open.
        records.append(ZYRSliceChild{m_value - total, m_label, m_fillColor, m_fillImage, m_lineItems, QVariant()});
        // With the remainder counted in, the fractions below add up to the whole. When children
        // exceed the parent the total stays larger instead: 80 and 70 under a parent of 100 that
        // spans 90 degrees get 48 and 42 degrees.
        total = m_value;
    }
    if (total > m_value)
        qCWarning(lcReports) << "not good, child items total more than parent, graph is going to look bad...";

    std::vector<std::unique_ptr<ZYRSlice>> subslices;
    float angle = m_startAngle;
    for (const ZYRSliceChild &record : std::as_const(records)) {
        auto slice = std::make_unique<ZYRSlice>(m_layer);
        slice->setFrame(m_frame);
        slice->setValue(record.value);
        slice->setLabel(record.label);
        if (record.fillColor.isValid())
            slice->setFillColor(record.fillColor);
        else
            slice->setFillColor(m_fillColor);
        // Unlike the colour, a missing image is not taken from the parent; such a slice is painted
        // in its colour.
        slice->setFillImage(record.fillImage);
        slice->setLineItems(record.lineItems);
        slice->setProxyObject(record.proxyObject);
        // A zero total, as when every child is worth zero, gives slices without an angle instead
        // of a division by zero.
        const double fraction = total.isZero() ? 0 : (record.value / total).toDouble();
        // Has to follow setValue, which sets the share to the child's value. Scaling the parent's
        // share keeps percentOfPie relative to the whole pie.
        slice->setShare(m_share * fraction);
        const float size = float(fraction * double(m_sizeAngle));
        // The frame and label must be set by now, since the label point is computed from both.
        slice->drawInSuperView(angle, size);
        subslices.push_back(std::move(slice));
        angle += size;
    }
    return subslices;
}
