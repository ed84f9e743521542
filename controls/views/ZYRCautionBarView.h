#pragma once

#include <QWidget>

// Caution stripes ("edit_mode.tif") repeated across the width, marking an edit mode.
class ZYRCautionBarView : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRCautionBarView(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
