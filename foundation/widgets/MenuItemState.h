#pragma once

class QAction;
class QObject;

// Menu item states: 1 on, 0 off, -1 mixed.
namespace MenuItemState {
constexpr int Off = 0;
constexpr int On = 1;
constexpr int Mixed = -1;

// On for off; off for on and for mixed; mixed for any other value.
int oppositeState(int state);
// The three-state cycle: off, mixed, on, off; any other value gives mixed.
int nextState(int state);

// A new item with the original's title, icon and shortcut whose choice does what
// choosing the original does; nothing else is copied. The parent owns it.
QAction *copyMenuItem(const QAction &original, QObject *parent);
} // namespace MenuItemState
