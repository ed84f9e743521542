#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

// Renders controls into PNG files in the build folder ($JUVO_GALLERY_DIR, one file a
// state) so their look can be reviewed by eye.
namespace Gallery {

inline QString folder()
{
    QString dir = qEnvironmentVariable("JUVO_GALLERY_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("juvo-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Renders the widget at its current size, writes "<name>.png" and answers the image.
inline QImage grab(QWidget &widget, const QString &name)
{
    widget.ensurePolished();
    QApplication::sendPostedEvents();
    const QImage image = widget.grab().toImage();
    image.save(QDir(folder()).filePath(name + QStringLiteral(".png")));
    return image;
}

// The style's own light palette.
inline QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

// A dark desktop theme as the common desktops ship it: light text on dark grounds.
inline QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53), base(35, 35, 35), text(235, 235, 235), muted(127, 127, 127);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, disabled ? muted : text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, QColor(48, 48, 52));
        dark.setColor(group, QPalette::Text, disabled ? muted : text);
        dark.setColor(group, QPalette::PlaceholderText, muted);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, disabled ? muted : text);
        dark.setColor(group, QPalette::BrightText, Qt::red);
        dark.setColor(group, QPalette::Highlight, disabled ? QColor(80, 80, 80) : QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Light, QColor(90, 90, 90));
        dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Dark, QColor(25, 25, 25));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::Link, QColor(90, 160, 240));
    }
    return dark;
}

// Relative luminance of a colour as the contrast guidelines for the web define it.
inline double luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

inline double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text inside `area` of a grab with the ground behind it: the ground
// is each line's most common colour (a ground may be a vertical gradient), the text the
// contrast its own strokes reach, which a twentieth of the pixels that stand out from
// their ground must reach: a lone pixel of an outline or a frame does not make a text
// legible. 1 when there is no text.
inline double textContrast(const QImage &grab, const QRect &area)
{
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(image.rect());
    std::vector<double> ink;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
        const auto ground = std::max_element(counts.cbegin(), counts.cend(), [](const auto &a, const auto &b) { return a.second < b.second; })->first;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double ratio = contrast(image.pixel(x, y), ground);
            if (ratio >= 1.25)
                ink.push_back(ratio);
        }
    }
    if (ink.size() < 8)
        return 1;
    std::sort(ink.begin(), ink.end(), std::greater<>());
    return ink[std::max<size_t>(2, ink.size() / 20)];
}

} // namespace Gallery
