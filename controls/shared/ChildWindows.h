#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <QWidget>

// The child windows of one window, in the order they were added: borderless windows
// that stay above their parent and go with it (pop-up inspectors, notes, calendar
// pop-ups). A child window that is destroyed leaves the list by itself.
class ChildWindows : public QObject
{
    Q_OBJECT

public:
    explicit ChildWindows(QWidget *parentWindow = nullptr);

    QWidget *parentWindow() const { return m_parent; }
    void setParentWindow(QWidget *window);

    // Makes `window` a window of its own over the parent (the parent becomes its owner).
    void addChildWindow(QWidget *window);
    // Forgets the window; it stays open.
    void removeChildWindow(QWidget *window);

    QList<QWidget *> childWindows() const;
    QWidget *firstChildWindow() const;
    bool hasChildWindows() const { return !childWindows().isEmpty(); }

    // Hides the child windows' own child windows, then takes every child window out of
    // the list and closes it.
    void closeChildWindows();

    // The main window's child windows; the shell sets the parent window.
    static ChildWindows &ofMainWindow();
    static void resetMainWindowRegistry();

private:
    QPointer<QWidget> m_parent;
    QList<QPointer<QWidget>> m_children;
};
