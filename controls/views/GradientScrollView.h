#pragma once

#include <QColor>
#include <QScrollArea>

// A scroll area whose empty background is the light grey gradient of the collection
// views it holds.
class GradientScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit GradientScrollView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_top;
    QColor m_bottom;
};
