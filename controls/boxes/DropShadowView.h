#pragma once

#include <QWidget>

// A see-through view that lays a white card with the shared drop shadow under its
// content.
class DropShadowView : public QWidget
{
    Q_OBJECT

public:
    explicit DropShadowView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
