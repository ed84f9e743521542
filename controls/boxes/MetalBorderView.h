#pragma once

#include <QWidget>

// A white background with a two-point grey outline on screen (white only on paper).
class MetalBorderView : public QWidget
{
    Q_OBJECT

public:
    explicit MetalBorderView(QWidget *parent = nullptr);

    // The white area with its outline, for areas higher than 25 points.
    static void drawBorderedWhite(QPainter &painter, const QRect &area, bool outline);

protected:
    void paintEvent(QPaintEvent *event) override;
};
