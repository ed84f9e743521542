#pragma once

#include "controls/cells/ImageAndTextCell.h"

// The client outline's name cell: centred vertically, white text on a selected row
// whenever the outline has the keyboard, also in an inactive window.
class ZYRMTextFieldCell : public ImageAndTextCell
{
    Q_OBJECT

public:
    explicit ZYRMTextFieldCell(QObject *parent = nullptr);

protected:
    bool drawsWhiteText(const QStyleOptionViewItem &option) const override;
    int centringLift() const override { return 0; }
    int textGap(bool hasImage) const override { return hasImage ? 2 : 0; }
};
