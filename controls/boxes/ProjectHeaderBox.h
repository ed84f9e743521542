#pragma once

#include "controls/boxes/ZYRGrayBackgroundBox.h"

// The grey header strip of the project list, without size menu.
class ProjectHeaderBox : public ZYRGrayBackgroundBox
{
    Q_OBJECT

public:
    using ZYRGrayBackgroundBox::ZYRGrayBackgroundBox;

    bool createToolbarMenu() const override { return false; }
};
