#pragma once

#include <QWidget>

// A plain white background that never takes the keyboard.
class WhiteBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit WhiteBackgroundView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
