#pragma once

#include <QWidget>

// A panel that can take the keyboard and is deleted when closed.
class BorderlessWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BorderlessWindow(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
};
