/*
 * Redirects key and mouse presses meant for this window to its first child window. Adding a child
 * installs an event filter on the application; the filter sends copies of the events to the child
 * and swallows the originals. It removes itself at the first event after the last child has gone.
 */
#include "controls/windows/ZYRParentWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

ZYRParentWindow::ZYRParentWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_children(this)
{
}

void ZYRParentWindow::addChildWindow(QWidget *window)
{
    m_children.addChildWindow(window);
    // The filter sits on the application because events go straight to the widgets inside this
    // window. Removing it first keeps it registered just once, however many children are added.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

void ZYRParentWindow::removeChildWindow(QWidget *window)
{
    m_children.removeChildWindow(window);
}

QWidget *ZYRParentWindow::firstResponder() const
{
    // A child in which no widget has the focus takes the keys itself.
    if (QWidget *child = m_children.firstChildWindow())
        return child->focusWidget() ? child->focusWidget() : child;
    return focusWidget();
}

bool ZYRParentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_children.hasChildWindows()) {
        qApp->removeEventFilter(this);
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Events for other windows pass untouched. That also lets the copies sent below arrive in the
    // child window instead of being redirected again.
    if (!widget || widget->window() != this)
        return false;
    QWidget *target = firstResponder();
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
        QApplication::sendEvent(target, &copy);
    } else {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QWidget *child = m_children.firstChildWindow();
        // The child has its own origin, so the local position is worked out anew: a click at
        // global (230, 140) on a child at (200, 100) lands at (30, 40).
        const QPointF local = child->mapFromGlobal(mouse->globalPosition());
        QMouseEvent copy(mouse->type(), local, mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
        QApplication::sendEvent(child, &copy);
    }
    // Swallows the original, so the widget in this window does not react as well.
    return true;
}

// Taking the focus back ends the first child window's hold on the keyboard.
void ZYRParentWindow::focusInEvent(QFocusEvent *event)
{
    if (QWidget *child = m_children.firstChildWindow())
        m_children.removeChildWindow(child);
    QWidget::focusInEvent(event);
}
