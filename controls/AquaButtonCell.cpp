/*
 * A checkable button that lays a background for its state under what ImageButton paints.
 * paintEvent() draws the unselected or pressed picture first, then the selected one over it while
 * checked.
 */
#include "controls/AquaButtonCell.h"

#include "controls/ImageLookup.h"

#include <QPainter>

AquaButtonCell::AquaButtonCell(QWidget *parent)
    : ImageButton(parent)
{
    setCheckable(true);
}

QString AquaButtonCell::backgroundImageName(bool pressed, bool on)
{
    if (pressed)
        return QStringLiteral("highlighted_cell_background.png");
    return on ? QStringLiteral("selected_cell_background.png") : QStringLiteral("unselected_cell_background.png");
}

QSize AquaButtonCell::sizeHint() const
{
    return ImageButton::sizeHint().expandedTo(QSize(fontMetrics().horizontalAdvance(text()) + 16, 24));
}

void AquaButtonCell::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before the base class paints; two painters must not be
        // active on one widget.
        QPainter painter(this);
        const QRect target = backgroundRect(rect());
        painter.drawPixmap(target, ImageLookup::imageNamed(backgroundImageName(isDown(), false)));
        // Pressed while on: the on look over the pressed one.
        if (isChecked())
            painter.drawPixmap(target, ImageLookup::imageNamed(backgroundImageName(false, true)));
    }
    ImageButton::paintEvent(event);
}
