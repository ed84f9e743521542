#pragma once

#include <QPixmap>

class QLabel;
class QWidget;

// Window measures and the title-bar icon. Qt cannot put widgets into the window
// manager's title bar, so the icon becomes the window icon (which the window manager
// shows in the title bar) and an image label at the top-right edge of the window.
namespace WindowMetrics {

// Height of the visible tool bars at the top of a main window; 0 without one.
int toolbarHeight(const QWidget &window);

// Height of the window manager's title bar above the window's client area (0 when the
// window is not decorated, as on the off-screen platform).
int titleBarHeight(const QWidget &window);

// Shows the image in the title bar (see above) and answers the label, which the window
// owns; it stays at the top-right corner when the window is resized.
QLabel *addIconToTitleBar(QWidget &window, const QPixmap &image);

} // namespace WindowMetrics
