#pragma once

#include "foundation/numbers/Decimal.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QVariant>

#include <memory>
#include <vector>

class QPainter;
class ZYRGraphMainLayerHelper;

// A child of an opened slice, as the data source answered for it.
struct ZYRSliceChild
{
    Decimal value;
    QString label;
    QColor fillColor;
    QImage fillImage;
    QVariantList lineItems;
    QVariant proxyObject;
};

// One slice of the pie: its wedge, its label and its selection, drawn in the coordinates of
// the main layer that holds it (the view's, y growing downwards). Angles are degrees
// counter-clockwise from 3 o'clock. The value is exact; `share` is what the angle and the
// percentage are drawn from, the value itself for a top-level slice.
class ZYRSlice
{
public:
    explicit ZYRSlice(const ZYRGraphMainLayerHelper *layer);

    Decimal value() const { return m_value; }
    void setValue(const Decimal &value);
    double share() const { return m_share; }
    void setShare(double share) { m_share = share; }

    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    QString valueLabel() const { return m_valueLabel; }
    void setValueLabel(const QString &valueLabel) { m_valueLabel = valueLabel; }
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color) { m_lineColor = color; }
    QImage fillImage() const { return m_fillImage; }
    void setFillImage(const QImage &image);
    bool showImageBackground() const { return m_showImageBackground; }
    void setShowImageBackground(bool show) { m_showImageBackground = show; }
    QVariantList lineItems() const { return m_lineItems; }
    void setLineItems(const QVariantList &items) { m_lineItems = items; }
    QVariant proxyObject() const { return m_proxyObject; }
    void setProxyObject(const QVariant &item) { m_proxyObject = item; }
    const QList<ZYRSliceChild> &children() const { return m_children; }
    void setChildren(const QList<ZYRSliceChild> &children) { m_children = children; }

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    // The frame before the last selection, which deselection goes back to.
    QRectF cachedFrame() const { return m_cachedFrame; }
    void setCachedFrame(const QRectF &frame) { m_cachedFrame = frame; }

    float startAngle() const { return m_startAngle; }
    float sizeAngle() const { return m_sizeAngle; }
    // Places the wedge and its name's label point.
    void drawInSuperView(float startAngle, float sizeAngle);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    bool shouldDrawLabel() const { return m_shouldDrawLabel; }
    void setShouldDrawLabel(bool draw) { m_shouldDrawLabel = draw; }
    QPointF labelPoint() const { return m_labelPoint; }
    void setLabelPoint(const QPointF &point) { m_labelPoint = point; }

    qreal radius() const;
    QPointF centerPoint() const;
    // The wedge; empty when the slice has no size, so that it is neither drawn nor hit.
    QPainterPath bezierPath() const;
    double percentOfPie() const;
    QString valueAsString() const;
    QString displayLabel() const;
    // Label rectangles of the full label and of the name alone; both keep the label point
    // inside the main layer.
    QRectF labelRect();
    QRectF smallLabelRect();
    QRectF labelRectForLabelSize(const QSizeF &size);

    // Works out, in the order of drawing, what drawing changes: the tile at its scale and
    // where the label stands.
    void prepareToDraw();
    // Draws the slice as prepareToDraw left it, changing nothing: several threads may draw
    // it into parts of one picture at once.
    void draw(QPainter &painter) const;

    // The slices of the children in this slice's angle, in the children's order. A difference
    // between the value and the children's total becomes one more child with this slice's
    // name, colour, image and line items; children worth more than their parent are drawn
    // smaller to stay within its angle.
    std::vector<std::unique_ptr<ZYRSlice>> createSubslices() const;

    static QFont labelFont();
    static QSizeF textSize(const QString &text);

private:
    void placeLabel(bool full);
    void drawLabel(QPainter &painter) const;
    QPointF pointAtAngle(double degrees, qreal radius) const;
    const QImage &tile(qreal scale);

    const ZYRGraphMainLayerHelper *m_layer;
    Decimal m_value;
    double m_share = 0;
    QString m_label;
    QString m_valueLabel;
    QColor m_fillColor;
    QColor m_lineColor;
    QImage m_fillImage;
    QImage m_tile;
    qreal m_tileScale = 0;
    bool m_showImageBackground = true;
    QVariantList m_lineItems;
    QVariant m_proxyObject;
    QList<ZYRSliceChild> m_children;
    QRectF m_frame;
    QRectF m_cachedFrame;
    float m_startAngle = 0;
    float m_sizeAngle = 0;
    bool m_selected = false;
    bool m_shouldDrawLabel = true;
    QPointF m_labelPoint;
    // What the last prepareToDraw worked out for the label; empty text draws none.
    QString m_drawnLabelText;
    QRectF m_drawnLabelRect;
    QRectF m_drawnTextRect;
};
