#pragma once

#include <QColor>
#include <QWidget>

// A grey gradient background that never takes the keyboard: white at the bottom to
// grey 0.82 at the top.
class GrayGradientBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit GrayGradientBackgroundView(QWidget *parent = nullptr);

protected:
    GrayGradientBackgroundView(const QColor &bottom, const QColor &top, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_bottom;
    QColor m_top;
};
