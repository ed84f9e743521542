/*
 * Turns vertical centring on at construction and whitens selected text in source-list mode or
 * under view focus; no widget means no focus.
 */
#include "controls/cells/ZYRMTextFieldCell.h"

#include <QWidget>

ZYRMTextFieldCell::ZYRMTextFieldCell(QObject *parent)
    : ImageAndTextCell(parent)
{
    setAlignVertically(true);
}

bool ZYRMTextFieldCell::drawsWhiteText(const QStyleOptionViewItem &option) const
{
    if (!(option.state & QStyle::State_Selected))
        return false;
    return isSourcelist() || (option.widget && option.widget->hasFocus());
}
