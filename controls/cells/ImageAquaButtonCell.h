#pragma once

#include "controls/cells/AquaButtonCell.h"

// An aqua button whose image sits a little left of centre, by its tag: 2 points for
// tags 1 and 2, 1 point for tag 0, so icons line up across a row of these buttons.
class ImageAquaButtonCell : public AquaButtonCell
{
    Q_OBJECT

public:
    using AquaButtonCell::AquaButtonCell;

    int tag() const { return m_tag; }
    void setTag(int tag);

    static QRect centerImageRectFromRect(const QRect &centred, int tag);

protected:
    QRect imageRect(const QRect &bounds) const override;

private:
    int m_tag = 0;
};
