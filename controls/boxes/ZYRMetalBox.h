#pragma once

#include <QFrame>

// A box with a dark grey frame and white lines along its left, bottom and right edges.
class ZYRMetalBox : public QFrame
{
    Q_OBJECT

public:
    explicit ZYRMetalBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
