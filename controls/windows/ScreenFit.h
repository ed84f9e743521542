#pragma once

#include <QSize>

class QWidget;

namespace ScreenFit {

// What a window manager's title bar takes above a window, kept free on the screen.
constexpr int TitleBarAllowance = 48;

// The size a new window opens at: the one asked for, within the screen it opens on with
// room for its title bar, so that its buttons stay in reach, and never under what its
// layout needs.
QSize sizeWithinScreen(const QWidget &window, QSize wanted);

} // namespace ScreenFit
