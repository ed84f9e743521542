#pragma once

#include <QColor>
#include <QFrame>

// A white rounded box (radius 8) with a grey outline.
class RoundedRectFillBox : public QFrame
{
    Q_OBJECT

public:
    explicit RoundedRectFillBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_top;
    QColor m_bottom;
};
