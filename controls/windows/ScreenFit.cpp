/*
 * Limits a wanted window size to the screen and then raises it to what the layout needs.
 */
#include "controls/windows/ScreenFit.h"

#include <QScreen>
#include <QWidget>

QSize ScreenFit::sizeWithinScreen(const QWidget &window, QSize wanted)
{
    // With 1280 x 800 available, a wanted 1400 x 900 becomes 1280 x 752.
    if (const QScreen *shown = window.screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() - QSize(0, TitleBarAllowance));
    // Applied last, so the layout's minimum wins even on a screen too small for it.
    return wanted.expandedTo(window.minimumSizeHint());
}
