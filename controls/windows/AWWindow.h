#pragma once

#include <QWidget>

// A window with a shadow that looks active while its parent window is active, so a
// child window does not grey out beside its parent.
class AWWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AWWindow(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    // Whether the parent window is active (the window's own state without a parent).
    bool isKeyWindow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followParent();
};
