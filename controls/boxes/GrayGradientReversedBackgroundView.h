#pragma once

#include "controls/boxes/GrayGradientBackgroundView.h"

// The same background from grey 0.82 at the bottom to 0.92 at the top.
class GrayGradientReversedBackgroundView : public GrayGradientBackgroundView
{
    Q_OBJECT

public:
    explicit GrayGradientReversedBackgroundView(QWidget *parent = nullptr);
};
