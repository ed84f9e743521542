#pragma once

#include "controls/buttons/ImageButton.h"

// The button in a table's corner: opens its mini menu (or else its menu) below itself.
class CornerViewPopupButton : public ImageButton
{
    Q_OBJECT

public:
    explicit CornerViewPopupButton(QWidget *parent = nullptr);
    ~CornerViewPopupButton() override;

    QMenu *miniMenu() const { return m_miniMenu; }
    void setMiniMenu(QMenu *menu);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QMenu> m_miniMenu;
};
