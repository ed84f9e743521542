#pragma once

#include <QWidget>

// A window with a title bar but no close, minimise or resize control.
class ZYRTitlelessWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRTitlelessWindow(QWidget *parent = nullptr);
};
