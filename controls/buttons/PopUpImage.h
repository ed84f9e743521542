#pragma once

#include "controls/buttons/ZYRButton.h"

#include <functional>

class QAction;

// An image button that opens its menu: a click on the pop-arrow corner (or the arrow
// keys, or the space bar) shows the menu, any other click is an ordinary click. The
// chosen menu item becomes the selected item, whose check mark and icon the button can
// show.
class PopUpImage : public ZYRButton
{
    Q_OBJECT

public:
    explicit PopUpImage(const QPixmap &icon, const QPixmap &popIcon = QPixmap(), QWidget *parent = nullptr);

    QPixmap icon() const { return m_icon; }
    void setIcon(const QPixmap &icon);
    // The small arrow drawn right of the icon.
    QPixmap popIcon() const { return m_popIcon; }
    void setPopIcon(const QPixmap &popIcon);
    QSize lastIconFrameSize() const { return m_lastIconFrameSize; }
    void setLastIconFrameSize(const QSize &size);

    bool canGetKeyboardFocus() const { return m_canGetKeyboardFocus; }
    void setCanGetKeyboardFocus(bool can);
    bool showsMenuWhenIconClicked() const { return m_showsMenuWhenIconClicked; }
    void setShowsMenuWhenIconClicked(bool shows) { m_showsMenuWhenIconClicked = shows; }
    bool showsSelectedItem() const { return m_showsSelectedItem; }
    void setShowsSelectedItem(bool shows) { m_showsSelectedItem = shows; }
    bool displaysIconOfSelectedItem() const { return m_displaysIconOfSelectedItem; }
    void setDisplaysIconOfSelectedItem(bool displays) { m_displaysIconOfSelectedItem = displays; }

    QAction *selectedItem() const { return m_selectedItem; }
    void setSelectedItem(QAction *item);
    // The selected item's title; null without one.
    QString title() const;
    QString titleOfSelectedItem() const { return title(); }
    // -1 without menu or selection.
    int indexOfSelectedItem() const;

    // Appends an item (making the menu when there is none) that calls `action` in the
    // context of `target`; the first item added becomes the selected item.
    QAction *addItemWithTitle(const QString &title, const QIcon &image, const QObject *target = nullptr, std::function<void()> action = {});
    void addSeparator();

    void popUpMenuWithEvent(const QPoint &globalPosition);
    // The icon's own size, the frame around icon and pop icon, the image rebuilt.
    void resizeToFit();
    // The toolbar strip's size switch: the frame takes the new rectangle, the icon its
    // new height.
    void setFrameByScalingImage(const QRect &frame);
    void resetImage();

    // Where a click opens the menu instead of clicking the button.
    static QRect popArrowArea() { return QRect(20, 20, 12, 12); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QRect imageRect(const QRect &bounds) const override;
    void menuWasSet(QMenu *menu) override;

private:
    void updateImage();
    QMenu *ensureMenu();
    void menuDidSendAction(QAction *item);

    QPixmap m_icon;
    QPixmap m_popIcon;
    QSize m_lastIconFrameSize;
    QPointer<QAction> m_selectedItem;
    bool m_canGetKeyboardFocus = true;
    bool m_showsMenuWhenIconClicked = true;
    bool m_showsSelectedItem = false;
    bool m_displaysIconOfSelectedItem = false;
    bool m_handledKey = false;
};
