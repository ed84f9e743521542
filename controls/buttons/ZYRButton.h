#pragma once

#include "controls/buttons/ImageButton.h"

// A square image button of one of two sizes: 32 points (regular) or 24 (small).
class ZYRButton : public ImageButton
{
    Q_OBJECT

public:
    enum ControlSize : uint { Regular = 0, Small = 1 };

    explicit ZYRButton(QWidget *parent = nullptr);

    uint controlSize() const { return m_controlSize; }
    // Makes the button a square of the size's side at the origin, its image scaled to
    // that square; callers place it afterwards.
    void setControlSize(uint size);
    static int sideForControlSize(uint size) { return size == Small ? 24 : 32; }

private:
    uint m_controlSize = Regular;
};
