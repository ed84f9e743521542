/*
 * Shifts the image rectangle computed by the base class by a tag-dependent offset; setTag calls
 * update() because imageRect reads the tag for each layout.
 */
#include "controls/cells/ImageAquaButtonCell.h"

void ImageAquaButtonCell::setTag(int tag)
{
    m_tag = tag;
    update();
}

QRect ImageAquaButtonCell::centerImageRectFromRect(const QRect &centred, int tag)
{
    if (tag == 1 || tag == 2)
        return centred.translated(-2, 0);
    if (tag == 0)
        return centred.translated(-1, 0);
    return centred;
}

QRect ImageAquaButtonCell::imageRect(const QRect &bounds) const
{
    return centerImageRectFromRect(AquaButtonCell::imageRect(bounds), m_tag);
}
