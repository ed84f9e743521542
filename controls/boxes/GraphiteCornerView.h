#pragma once

#include <QPixmap>
#include <QWidget>

// The corner above a table's scroll bar, drawn like the graphite column headers.
class GraphiteCornerView : public QWidget
{
    Q_OBJECT

public:
    explicit GraphiteCornerView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};
