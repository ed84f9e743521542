/*
 * Shows an icon with a pop icon beside it and keeps track of one selected menu item. Changes to
 * the icons or to the frame end in updateImage(), which composes both parts at the current widget
 * size into a single pixmap. menuWasSet() links a menu's triggered signal to menuDidSendAction(),
 * which moves the selection, and the selected item can in turn supply the icon. Mouse and keyboard
 * input either opens the menu, triggers the selected item or goes on to the base button.
 */
#include "controls/buttons/PopUpImage.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

PopUpImage::PopUpImage(const QPixmap &icon, const QPixmap &popIcon, QWidget *parent)
    : ZYRButton(parent)
    , m_icon(icon)
    , m_popIcon(popIcon)
    , m_lastIconFrameSize(icon.size())
{
    setCanGetKeyboardFocus(true);
    updateImage();
}

void PopUpImage::setIcon(const QPixmap &icon)
{
    m_icon = icon;
    updateImage();
}

void PopUpImage::setPopIcon(const QPixmap &popIcon)
{
    m_popIcon = popIcon;
    updateImage();
}

void PopUpImage::setLastIconFrameSize(const QSize &size)
{
    // Nothing is composed again here; the size takes effect at the next updateImage().
    m_lastIconFrameSize = size;
}

void PopUpImage::setCanGetKeyboardFocus(bool can)
{
    m_canGetKeyboardFocus = can;
    setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus);
}

QRect PopUpImage::imageRect(const QRect &bounds) const
{
    // The composed pixmap already covers the whole widget, so it is placed at the top left instead
    // of being centred.
    return QRect(bounds.topLeft(), imageSize().isValid() ? imageSize() : image().size());
}

void PopUpImage::updateImage()
{
    // Without an icon the image shown so far is kept.
    if (m_icon.isNull())
        return;
    QPixmap composed(size());
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Both sit on the bottom edge, the pop icon in the corner that opens the menu.
    painter.drawPixmap(QRect(QPoint(0, height() - m_lastIconFrameSize.height()), m_lastIconFrameSize), m_icon);
    if (!m_popIcon.isNull()) {
        // The pop icon is stretched or squeezed into the width the icon leaves, but keeps its
        // height: a widget 40 wide with an icon frame 32 wide leaves it 8.
        const int popWidth = width() - m_lastIconFrameSize.width();
        painter.drawPixmap(QRect(m_lastIconFrameSize.width(), height() - m_popIcon.height(), popWidth, m_popIcon.height()), m_popIcon);
    }
    painter.end();
    setImageSize(size());
    setImage(composed);
}

QMenu *PopUpImage::ensureMenu()
{
    // Goes through setMenu() so that the new menu also gets its connection in menuWasSet().
    if (!menu())
        setMenu(new QMenu(this));
    return menu();
}

// Removing the menu passes null here, hence the test; the unique connection keeps one choice from
// being handled twice.
void PopUpImage::menuWasSet(QMenu *menu)
{
    // Whoever built the menu, the item chosen from it becomes the selected item.
    if (menu)
        connect(menu, &QMenu::triggered, this, &PopUpImage::menuDidSendAction, Qt::UniqueConnection);
}

void PopUpImage::setSelectedItem(QAction *item)
{
    // At most one item set through here stays checked, so the previous one is cleared before the
    // new one is stored.
    if (m_selectedItem && m_selectedItem != item)
        m_selectedItem->setChecked(false);
    m_selectedItem = item;
    if (!item)
        return;
    if (m_showsSelectedItem) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    // An item without an icon leaves the current one in place. The pixmap is requested at the
    // icon's present frame size, so a shrunken button does not jump back.
    if (m_displaysIconOfSelectedItem && !item->icon().isNull())
        setIcon(item->icon().pixmap(m_lastIconFrameSize.isValid() ? m_lastIconFrameSize : QSize(32, 32)));
}

QString PopUpImage::title() const
{
    return m_selectedItem ? m_selectedItem->text() : QString();
}

int PopUpImage::indexOfSelectedItem() const
{
    // Gives -1 without a menu or selection, and also when the selected item is not in this menu.
    // Separators count as positions.
    if (!menu() || !m_selectedItem)
        return -1;
    return int(menu()->actions().indexOf(m_selectedItem.data()));
}

QAction *PopUpImage::addItemWithTitle(const QString &title, const QIcon &image, const QObject *target, std::function<void()> action)
{
    QMenu *items = ensureMenu();
    auto *item = new QAction(image, title.isNull() ? QStringLiteral("") : title, items);
    // The target serves as the connection's context, so the action is no longer called once the
    // target is destroyed.
    if (action)
        connect(item, &QAction::triggered, target ? target : this, std::move(action));
    items->addAction(item);
    // The first entry becomes the selection at once. A separator is an entry too, so an item added
    // after one is not selected here.
    if (items->actions().size() == 1)
        setSelectedItem(item);
    return item;
}

void PopUpImage::addSeparator()
{
    ensureMenu()->addSeparator();
}

void PopUpImage::menuDidSendAction(QAction *item)
{
    // Choosing the selected item again changes nothing here; its own action has still been
    // triggered.
    if (item != m_selectedItem)
        setSelectedItem(item);
}

void PopUpImage::popUpMenuWithEvent(const QPoint &globalPosition)
{
    if (menu())
        menu()->popup(globalPosition);
    setDown(false);
}

void PopUpImage::resizeToFit()
{
    if (m_icon.isNull())
        return;
    // An icon of 32 x 32 with a pop icon 8 wide makes the button 40 x 32.
    m_lastIconFrameSize = m_icon.size();
    resize(m_icon.width() + m_popIcon.width(), m_icon.height());
    updateImage();
}

void PopUpImage::setFrameByScalingImage(const QRect &frame)
{
    setGeometry(frame);
    // The pop icon keeps its width and the icon takes the rest: with a pop icon 8 wide, a frame of
    // 24 x 16 leaves 16 x 16. The floor of 0 covers frames narrower than the pop icon.
    m_lastIconFrameSize = QSize(std::max(0, frame.width() - m_popIcon.width()), frame.height());
    updateImage();
}

void PopUpImage::resetImage()
{
    // The stored icon is never overwritten by a scaled copy, so composing again is enough.
    updateImage();
}

void PopUpImage::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    // A press on the arrow opens the menu at the pointer and returns, so the base button does not
    // start a click.
    if (popArrowArea().contains(event->position().toPoint())) {
        popUpMenuWithEvent(event->globalPosition().toPoint());
        return;
    }
    ZYRButton::mousePressEvent(event);
}

void PopUpImage::keyPressEvent(QKeyEvent *event)
{
    if (!isEnabled())
        return;
    const int key = event->key();
    if (menu()) {
        // Up and Down open the menu; Space does so only when a click on the icon would, and
        // otherwise can trigger the selected item below.
        if (key == Qt::Key_Up || key == Qt::Key_Down || (key == Qt::Key_Space && m_showsMenuWhenIconClicked)) {
            m_handledKey = true;
            setDown(true);
            popUpMenuWithEvent(mapToGlobal(QPoint(0, height())));
            return;
        }
    }
    if (m_displaysIconOfSelectedItem && m_selectedItem && m_selectedItem->isEnabled() && (key == Qt::Key_Space || !menu())) {
        // Marks the key as used, so that its release is not handed to the base button as well.
        m_handledKey = true;
        setDown(true);
        m_selectedItem->trigger();
        return;
    }
    ZYRButton::keyPressEvent(event);
}

void PopUpImage::keyReleaseEvent(QKeyEvent *event)
{
    // A key that opened the menu or sent the item's action ends here, without a click.
    if (m_handledKey && !event->isAutoRepeat()) {
        // Cleared only by the real release; the releases sent while a held key repeats leave the
        // mark set.
        m_handledKey = false;
        setDown(false);
        return;
    }
    ZYRButton::keyReleaseEvent(event);
}

void PopUpImage::contextMenuEvent(QContextMenuEvent *event)
{
    if (menu())
        popUpMenuWithEvent(event->globalPos());
}
