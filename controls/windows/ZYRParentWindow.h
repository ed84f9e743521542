#pragma once

#include "controls/shared/ChildWindows.h"

#include <QWidget>

// A window whose keys and clicks go to its first child window while it has one (a
// pop-up over it keeps the keyboard even though the parent is the active window).
// Without child windows it is a plain window.
class ZYRParentWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRParentWindow(QWidget *parent = nullptr);

    void addChildWindow(QWidget *window);
    void removeChildWindow(QWidget *window);
    QList<QWidget *> childWindows() const { return m_children.childWindows(); }

    // The widget that takes typed keys: the first child window's focus widget while
    // there is one, else this window's.
    QWidget *firstResponder() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    ChildWindows m_children;
};
