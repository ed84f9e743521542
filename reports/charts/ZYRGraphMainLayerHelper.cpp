/*
 * Holds the slices of a pie in drawing order and turns their shares into angles within the layer's
 * bounds. After a change of slices or bounds, updateSublayers must run so that angles and labels
 * fit again; a change of selection needs just the neighbours' labels checked. Painting goes in two
 * steps: prepareSlices readies the slices, then paintSlices draws them without changing anything.
 * An empty layer paints a ring instead.
 */
#include "reports/charts/ZYRGraphMainLayerHelper.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kCircleInset = 0.85 * 0.5;
constexpr double kLabelPercent = 6;
constexpr qreal kLabelGap = 4;
} // namespace

// The radius is 0.425 of the shorter side: bounds of 400 by 300 give 127.5. A negative side gives
// 0.
qreal ZYRGraphMainLayerHelper::circleRadius() const
{
    return std::max<qreal>(0, std::min(m_bounds.width(), m_bounds.height()) * kCircleInset);
}

// Bounds of 400 by 300 at the origin put the centre at (200, 172.5), as the radius is 127.5.
QPointF ZYRGraphMainLayerHelper::circleCenter() const
{
    return QPointF(m_bounds.x() + m_bounds.width() * 0.5, m_bounds.bottom() - circleRadius());
}

// For the same bounds this is (72.5, 300), on the layer's bottom edge.
QPointF ZYRGraphMainLayerHelper::sliceSubviewOrigin() const
{
    const QPointF center = circleCenter();
    const qreal r = circleRadius();
    return QPointF(center.x() - r, center.y() + r);
}

int ZYRGraphMainLayerHelper::indexOf(const ZYRSlice *slice) const
{
    for (std::size_t i = 0; i < m_slices.size(); ++i) {
        if (m_slices[i].get() == slice)
            return int(i);
    }
    return -1;
}

void ZYRGraphMainLayerHelper::appendSlice(std::unique_ptr<ZYRSlice> slice)
{
    m_slices.push_back(std::move(slice));
}

void ZYRGraphMainLayerHelper::insertSlice(int index, std::unique_ptr<ZYRSlice> slice)
{
    // An index outside the list is brought to its nearest end, so a too large one appends.
    m_slices.insert(m_slices.begin() + std::clamp(index, 0, count()), std::move(slice));
}

std::unique_ptr<ZYRSlice> ZYRGraphMainLayerHelper::takeSlice(int index)
{
    // A bad index throws here, before anything is erased. The caller becomes the slice's owner.
    auto slice = std::move(m_slices.at(std::size_t(index)));
    m_slices.erase(m_slices.begin() + index);
    return slice;
}

void ZYRGraphMainLayerHelper::removeAllSlices()
{
    m_slices.clear();
}

double ZYRGraphMainLayerHelper::totalShare() const
{
    double total = 0;
    for (const auto &slice : m_slices)
        total += slice->share();
    return total;
}

void ZYRGraphMainLayerHelper::updateSublayers()
{
    double total = totalShare();
    // With no usable total the shares are divided by 1, which keeps the division defined; a size
    // that still comes out negative or not finite becomes 0 below.
    if (!(total > 0) || !std::isfinite(total))
        total = 1;
    double angle = 0;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        ZYRSlice &slice = *m_slices[std::size_t(i)];
        double size = slice.share() / total * 360;
        if (!std::isfinite(size) || size < 0)
            size = 0;
        slice.drawInSuperView(float(angle), float(size));
        // The next slice's rectangle from before it is laid out in this pass.
        ZYRSlice &next = *m_slices[std::size_t((i + 1) % n)];
        // For the last slice the index wraps to the first, which this pass has already laid out.
        const QRectF nextRect = next.labelRect().adjusted(-kLabelGap, -kLabelGap, kLabelGap, kLabelGap);
        if (nextRect.intersects(slice.labelRect()) && !slice.isSelected() && n > 1)
            slice.setShouldDrawLabel(false);
        else
            slice.setShouldDrawLabel(slice.percentOfPie() > kLabelPercent);
        angle += size;
    }
}

void ZYRGraphMainLayerHelper::checkIfLabelOverlapsNeighbors(ZYRSlice &slice)
{
    const int k = indexOf(&slice);
    if (k < 0)
        return;
    const int n = count();
    // Next wraps from the last slice to the first, but previous does not wrap: for the first slice
    // it is the slice itself, and the function returns before the previous rule.
    ZYRSlice &next = *m_slices[std::size_t(k + 1 < n ? k + 1 : 0)];
    ZYRSlice &previous = *m_slices[std::size_t(k > 0 ? k - 1 : 0)];
    const QRectF own = slice.labelRect();
    // A lone slice is its own neighbour and never hides its own label.
    if (&next == &slice)
        return;
    if (next.labelRect().adjusted(-kLabelGap, -kLabelGap, kLabelGap, kLabelGap).intersects(own)) {
        if (slice.isSelected())
            next.setShouldDrawLabel(false);
    } else if (next.percentOfPie() > kLabelPercent) {
        next.setShouldDrawLabel(true);
    }
    if (&previous == &slice)
        return;
    // Here an overlap hides the neighbour's label whether or not the slice is selected. With two
    // slices, next and previous of the second are the same slice, and this rule has the last word.
    const bool meets = previous.labelRect().adjusted(-kLabelGap, -kLabelGap, kLabelGap, kLabelGap).intersects(own);
    previous.setShouldDrawLabel(!meets && previous.percentOfPie() > kLabelPercent);
}

void ZYRGraphMainLayerHelper::paint(QPainter &painter) const
{
    if (drawNoDataIndicator()) {
        drawNoDataIndication(painter);
        return;
    }
    const auto every = [](const ZYRSlice &) { return true; };
    prepareSlices(every);
    paintSlices(painter, every);
}

void ZYRGraphMainLayerHelper::prepareSlices(const std::function<bool(const ZYRSlice &)> &which) const
{
    for (const auto &slice : m_slices) {
        if (which(*slice))
            slice->prepareToDraw();
    }
}

void ZYRGraphMainLayerHelper::paintSlices(QPainter &painter, const std::function<bool(const ZYRSlice &)> &which) const
{
    // One selected slice is held back to be drawn over the rest; a further selected one is drawn
    // in its turn. The choice is kept in a local so that concurrent calls share nothing.
    const ZYRSlice *raised = nullptr;
    for (const auto &slice : m_slices) {
        if (!which(*slice))
            continue;
        if (slice->isSelected() && !raised)
            raised = slice.get();
        else
            slice->draw(painter);
    }
    if (raised)
        raised->draw(painter);
}

QString ZYRGraphMainLayerHelper::noDataString()
{
    return QCoreApplication::translate("ZYRGraphMainLayerHelper", "No Data");
}

void ZYRGraphMainLayerHelper::drawNoDataIndication(QPainter &painter) const
{
    painter.save();
    const QPointF center = circleCenter();
    const qreal r = circleRadius() * 0.8;
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, r, r);
    // A layer under 100 on either side gets the ring without the text.
    if (m_bounds.width() >= 100 && m_bounds.height() >= 100) {
        QFont font(QStringLiteral("Helvetica"));
        font.setPixelSize(16);
        const QFontMetricsF metrics(font);
        const QString text = noDataString();
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Its baseline on the centre.
        painter.drawText(QPointF(center.x() - metrics.horizontalAdvance(text) / 2, center.y()), text);
    }
    painter.restore();
}
