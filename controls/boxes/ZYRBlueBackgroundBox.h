#pragma once

#include "controls/boxes/ZYRGrayBackgroundBox.h"

// The coloured header strip over the billing preview: blue, grey or orange.
class ZYRBlueBackgroundBox : public ZYRGrayBackgroundBox
{
    Q_OBJECT

public:
    explicit ZYRBlueBackgroundBox(QWidget *parent = nullptr);

    bool createToolbarMenu() const override { return false; }
    void awakeFromInterface() override;

    void turnToBlueBackground();
    void turnToGrayBackground();
    void turnToOrangeBackground();
};
