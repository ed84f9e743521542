#pragma once

#include "controls/buttons/ImageButton.h"

// An image button that opens its action menu just below itself.
class ActionButton : public ImageButton
{
    Q_OBJECT

public:
    explicit ActionButton(QWidget *parent = nullptr);

    QMenu *actionMenu() const { return menu(); }
    void setActionMenu(QMenu *menu) { setMenu(menu); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
