#pragma once

#include "controls/buttons/PopUpImage.h"

// A pop-up image whose every click opens the menu below the button.
class AlwaysPopUpImage : public PopUpImage
{
    Q_OBJECT

public:
    using PopUpImage::PopUpImage;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
