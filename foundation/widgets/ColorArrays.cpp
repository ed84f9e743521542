#include "foundation/widgets/ColorArrays.h"

#include <algorithm>

QVariantList arrayWithColor(const QColor &color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    return {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
}

QColor colorValue(const QVariantList &array)
{
    if (array.size() < 3)
        return {};
    float components[4] = {0, 0, 0, 1};
    const qsizetype count = std::min<qsizetype>(array.size(), 4);
    for (qsizetype i = 0; i < count; ++i) {
        bool ok = false;
        const double value = array.at(i).toDouble(&ok);
        if (!ok)
            return {};
        components[i] = std::clamp(float(value), 0.0f, 1.0f);
    }
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}
