#pragma once

class QAbstractButton;

// The state a click gives a two-state button: 0 (off) when it is on, 1 (on) otherwise.
int nextState(const QAbstractButton &button);
