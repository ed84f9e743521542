#include "foundation/widgets/ColorPalette.h"

#include <algorithm>

namespace {
constexpr int kDistinctHues = 21;
constexpr float kHueStep = 0.04f;
constexpr float kGreyLevel = 0.79f;
} // namespace

QList<QColor> rainbowOfColorsOfLength(int n)
{
    QList<QColor> colors;
    colors.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i)
        colors.append(rainbowColorAt(i));
    return colors;
}

QColor rainbowColorAt(qsizetype i)
{
    return QColor::fromHsvF(float(i % kDistinctHues) * kHueStep, 1.0f, 0.9f, 1.0f).toRgb();
}

QColor colorByLightening(const QColor &color)
{
    const QColor rgb = color.toRgb();
    if (rgb.redF() == rgb.greenF() && rgb.greenF() == rgb.blueF())
        return QColor::fromRgbF(kGreyLevel, kGreyLevel, kGreyLevel, 1.0f);
    const auto shifted = [](float component, double lift) { return std::clamp(float(double(component) - 0.324 + lift), 0.0f, 1.0f); };
    return QColor::fromRgbF(shifted(rgb.redF(), 0.1), shifted(rgb.greenF(), 0.15), shifted(rgb.blueF(), 0.2), rgb.alphaF());
}
