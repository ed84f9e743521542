#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// Whether a frame of the widget, painted now, shows dark text.
inline bool frameShowsText(QWidget *viewport)
{
    const QImage frame = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        if (std::any_of(pixels, pixels + frame.width(), [](QRgb pixel) { return qGray(pixel) < 96; }))
            return true;
    }
    return false;
}

// Frames until one shows text, woken by what a view's renderer posts; false after 10 s.
inline bool paintUntilText(QWidget *viewport)
{
    QElapsedTimer since;
    since.start();
    QTimer waker;
    waker.start(50);
    while (!frameShowsText(viewport)) {
        if (since.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
