/*
 * Makes a child window's inactive colours follow its parent window. A filter on the parent's
 * top-level window, set on construction and on a change of parent, calls followParent() whenever
 * that window's activation changes.
 */
#include "controls/windows/AWWindow.h"

#include <QEvent>

AWWindow::AWWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    if (parent)
        parent->window()->installEventFilter(this);
}

bool AWWindow::isKeyWindow() const
{
    return parentWidget() ? parentWidget()->window()->isActiveWindow() : isActiveWindow();
}

bool AWWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        followParent();
    return QWidget::eventFilter(watched, event);
}

void AWWindow::changeEvent(QEvent *event)
{
    // Installing a filter that is already there does not double it, so a repeated parent change is
    // harmless.
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->window()->installEventFilter(this);
    QWidget::changeEvent(event);
}

// While the parent is active the inactive colours are the active ones.
void AWWindow::followParent()
{
    QPalette colours = palette();
    // The brushes come from the parent's palette, since this window's own inactive ones may
    // already be overwritten.
    const QPalette standard = parentWidget() ? parentWidget()->palette() : QPalette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        colours.setBrush(QPalette::Inactive, r, isKeyWindow() ? standard.brush(QPalette::Active, r) : standard.brush(QPalette::Inactive, r));
    }
    setPalette(colours);
}
