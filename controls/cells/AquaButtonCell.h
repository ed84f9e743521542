#pragma once

#include "controls/buttons/ImageButton.h"

// A two-state button drawn on background images: pressed, on and off each have their
// own, with the image and title over them.
class AquaButtonCell : public ImageButton
{
    Q_OBJECT

public:
    explicit AquaButtonCell(QWidget *parent = nullptr);

    // The background image's name for the state: pressed wins over on.
    static QString backgroundImageName(bool pressed, bool on);
    // Where the background is stretched inside the bounds.
    static QRect backgroundRect(const QRect &bounds) { return QRect(bounds.x() + 1, 2, bounds.width() - 2, bounds.height() - 4); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
