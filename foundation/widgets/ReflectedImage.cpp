#include "foundation/widgets/ReflectedImage.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kReflectionOpacity = 0.5;
}

QImage zyrmReflectedImage(const QImage &image, qreal amountReflected)
{
    return zyrmReflectedImage(image, amountReflected, false);
}

QImage zyrmReflectedImage(const QImage &image, qreal amountReflected, bool clipInvisiblePortion)
{
    if (image.isNull())
        return {};
    const int width = image.width();
    const int height = image.height();
    const int visibleHeight = int(std::lround(std::clamp<qreal>(amountReflected, 0, 1) * height));
    const int resultHeight = clipInvisiblePortion ? visibleHeight : height;
    if (resultHeight < 1)
        return {};

    QImage result(width, resultHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The fade: white at half opacity next to the source, clear at the visible height.
    QLinearGradient fade(0, 0, 0, visibleHeight);
    QColor white(Qt::white);
    white.setAlphaF(kReflectionOpacity);
    fade.setColorAt(0, white);
    fade.setColorAt(1, Qt::transparent);
    painter.fillRect(QRect(0, 0, width, visibleHeight), fade);
    // The source, upside down, shows only where the fade lies.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawImage(0, 0, image.mirrored(false, true));
    painter.end();
    return result;
}

QImage zyrmImageWithReflectionFromImage(const QImage &image, qreal amountReflected)
{
    return zyrmReflectedImage(image, amountReflected, true);
}

QImage zyrmCombineImage(const QImage &topImage, const QImage &bottomImage)
{
    const int width = topImage.width();
    const int height = topImage.height() + bottomImage.height();
    if (width < 1 || height < 1)
        return {};
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, topImage.height(), bottomImage);
    painter.drawImage(0, 0, topImage);
    painter.end();
    if (height > width)
        return result.scaled(height, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}
