#pragma once

#include "foundation/numbers/Decimal.h"
#include "reports/charts/ZYRGraphingContainerViewDelegate.h"
#include "reports/charts/ZYRSlice.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QPoint>
#include <QStringList>

#include <cmath>
#include <numbers>

namespace ChartTest {

// A data source over a table of values written as decimal texts; items are the row numbers
// of its nodes. Children and line items are given per node.
class TableSource : public ZYRGraphingContainerViewDelegate
{
public:
    struct Node
    {
        QString value;
        QString label;
        QColor color;
        QList<int> children;
        QVariantList lineItems;
    };

    // Top-level nodes, valued as given, coloured along the rainbow.
    explicit TableSource(const QStringList &values = {})
    {
        for (int i = 0; i < values.size(); ++i)
            top.append(add({values[i], QStringLiteral("item %1").arg(i + 1), QColor::fromHsvF(float(i % 21) * 0.04f, 1.0f, 0.9f), {}, {}}));
    }
    int add(const Node &node)
    {
        nodes.append(node);
        return int(nodes.size()) - 1;
    }

    int graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *, const QVariant &item) override
    {
        return item.isValid() ? int(nodes.at(item.toInt()).children.size()) : int(top.size());
    }
    QVariant graphContainerViewChildAtIndex(ZYRGraphingContainerView *, int index, const QVariant &item) override
    {
        // A child numbered below 0 is one the source has no item for.
        const int node = item.isValid() ? nodes.at(item.toInt()).children.value(index, -1) : top.value(index, -1);
        return node < 0 ? QVariant() : QVariant(node);
    }
    QVariant graphContainerViewObjectValueForKey(ZYRGraphingContainerView *, const QString &key, const QVariant &item) override
    {
        const Node &node = nodes.at(item.toInt());
        if (key == QStringLiteral("value"))
            return QVariant::fromValue(Decimal::fromString(node.value));
        if (key == QStringLiteral("label"))
            return node.label;
        if (key == QStringLiteral("fillColor"))
            return node.color;
        return {};
    }
    QVariantList graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *, const QVariant &item) override
    {
        return nodes.at(item.toInt()).lineItems;
    }

    QList<Node> nodes;
    QList<int> top;
};

// A line item of the transactions list.
inline QVariant lineItem(const QDate &date, const QString &name, const QString &amount)
{
    return QVariantMap{
        {QStringLiteral("date"), date}, {QStringLiteral("name"), name}, {QStringLiteral("amount"), QVariant::fromValue(Decimal::fromString(amount))}};
}

// A point well inside the slice's wedge, in its layer's coordinates.
inline QPoint pointIn(const ZYRSlice &slice)
{
    const double radians = (slice.startAngle() + slice.sizeAngle() / 2) * std::numbers::pi / 180;
    const QPointF center = slice.centerPoint();
    const qreal reach = slice.radius() * 0.6;
    return QPointF(center.x() + reach * std::cos(radians), center.y() - reach * std::sin(radians)).toPoint();
}

// Pixels of the image that are near the colour.
inline int pixelsNear(const QImage &image, const QColor &color, int tolerance = 24)
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qAlpha(line[x]) > 200 && std::abs(qRed(line[x]) - color.red()) <= tolerance && std::abs(qGreen(line[x]) - color.green()) <= tolerance
                && std::abs(qBlue(line[x]) - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace ChartTest
