#pragma once

#include "controls/boxes/ZYRGrayBackgroundBox.h"

// A nearly white strip without size menu.
class ZYRWhiteBackgroundBox : public ZYRGrayBackgroundBox
{
    Q_OBJECT

public:
    using ZYRGrayBackgroundBox::ZYRGrayBackgroundBox;

    bool createToolbarMenu() const override { return false; }
    void awakeFromInterface() override;
};
