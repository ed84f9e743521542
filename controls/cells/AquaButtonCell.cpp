/*
 * Draws a checkable button in layers: a background for the pressed or off state, the on background
 * over it when checked, then the image and title from the base class.
 */
#include "controls/cells/AquaButtonCell.h"

#include "controls/shared/ImageLookup.h"

#include <QPainter>

AquaButtonCell::AquaButtonCell(QWidget *parent)
    : ImageButton(parent)
{
    setCheckable(true);
    // The backgrounds are light images whatever the desktop theme, so the title stays dark.
    QPalette colours = palette();
    // This sets the colour for all palette groups, so the grey for disabled buttons has to come
    // after it.
    colours.setColor(QPalette::ButtonText, Qt::black);
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    setPalette(colours);
}

QString AquaButtonCell::backgroundImageName(bool pressed, bool on)
{
    if (pressed)
        return QStringLiteral("highlighted_cell_background.png");
    return on ? QStringLiteral("selected_cell_background.png") : QStringLiteral("unselected_cell_background.png");
}

QSize AquaButtonCell::sizeHint() const
{
    // A title 40 pixels wide asks for at least 56 by 24.
    return ImageButton::sizeHint().expandedTo(QSize(fontMetrics().horizontalAdvance(text()) + 16, 24));
}

void AquaButtonCell::paintEvent(QPaintEvent *event)
{
    {
        // The enclosing block ends this painter before the base class paints on the same widget.
        QPainter painter(this);
        const QRect target = backgroundRect(rect());
        painter.drawPixmap(target, ImageLookup::imageNamed(backgroundImageName(isDown(), false)));
        // Pressed while on: the on look over the pressed one.
        if (isChecked())
            painter.drawPixmap(target, ImageLookup::imageNamed(backgroundImageName(false, true)));
    }
    ImageButton::paintEvent(event);
}
