/*
 * Keeps a list of windows that belong to a parent window and closes them together. The list holds
 * guarded pointers and doesn't own the windows, so childWindows() filters out those deleted
 * meanwhile. One registry, made on first use, is shared for the main window.
 */
#include "controls/shared/ChildWindows.h"

#include "foundation/SharedInstances.h"

#include <QWidget>

#include <memory>

ChildWindows::ChildWindows(QWidget *parentWindow)
    : m_parent(parentWindow)
{
}

void ChildWindows::setParentWindow(QWidget *window)
{
    // Affects later additions only; windows already listed keep their parent.
    m_parent = window;
}

void ChildWindows::addChildWindow(QWidget *window)
{
    if (!window || m_children.contains(window))
        return;
    // Qt::Window keeps it a top-level window; without the flag it could end up embedded in the
    // parent.
    if (m_parent && window->parentWidget() != m_parent)
        window->setParent(m_parent, window->windowFlags() | Qt::Window);
    m_children.append(window);
}

void ChildWindows::removeChildWindow(QWidget *window)
{
    m_children.removeAll(window);
}

QList<QWidget *> ChildWindows::childWindows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &child : m_children) {
        if (child)
            windows.append(child.data());
    }
    return windows;
}

QWidget *ChildWindows::firstChildWindow() const
{
    const QList<QWidget *> windows = childWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

void ChildWindows::closeChildWindows()
{
    const QList<QWidget *> windows = childWindows();
    for (QWidget *window : windows) {
        const QList<QWidget *> grandChildren = window->findChildren<QWidget *>();
        for (QWidget *grandChild : grandChildren) {
            // Windows nested at any depth are hidden before the window above them closes.
            if (grandChild->isWindow())
                grandChild->hide();
        }
        // Unlisted before closing, so code that runs during close() no longer finds it; the loop
        // walks a copy.
        removeChildWindow(window);
        window->close();
    }
}

namespace {
SharedInstance<ChildWindows> &mainRegistry()
{
    static constinit SharedInstance<ChildWindows> registry(SharedInstances::Stage::Interface);
    return registry;
}
} // namespace

ChildWindows &ChildWindows::ofMainWindow()
{
    if (!mainRegistry())
        mainRegistry() = std::make_unique<ChildWindows>();
    return *mainRegistry();
}

void ChildWindows::resetMainWindowRegistry()
{
    // References from ofMainWindow() must not be used after this.
    mainRegistry().reset();
}
