/*
 * Moves a frameless, translucent window with the mouse. A press stores the pointer's offset from
 * the window's corner, and each move with the left button held places the corner at the pointer
 * less that offset, kept below the top panels by draggedOrigin.
 */
#include "controls/windows/TransparentWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

TransparentWindow::TransparentWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(1.0);
}

QPoint TransparentWindow::draggedOrigin(const QPoint &pointer, const QPoint &initialLocation, const QRect &screen, int menuBarHeight)
{
    // Pointer (500, 20) with offset (100, 10) gives (400, 10); on a screen starting at 0 with a 24
    // pixel bar, y is raised to 24. Only the top edge is limited, so the window may leave the
    // screen at the other sides.
    QPoint origin = pointer - initialLocation;
    origin.setY(std::max(origin.y(), screen.top() + menuBarHeight));
    return origin;
}

void TransparentWindow::mousePressEvent(QMouseEvent *event)
{
    // Taken in global coordinates, since local ones shift with the window while it is dragged.
    m_initialLocation = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TransparentWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the rectangle is empty and the bar height 0.
    const QRect whole = screen ? screen->geometry() : QRect();
    // The panels along the top stand where the menu bar would be.
    const int menuBar = screen ? screen->availableGeometry().top() - whole.top() : 0;
    move(draggedOrigin(event->globalPosition().toPoint(), m_initialLocation, whole, menuBar));
}
