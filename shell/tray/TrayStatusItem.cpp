#include "shell/tray/TrayStatusItem.h"

#include "controls/shared/ImageLookup.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

// The picture with the title under it, where a menu bar would have shown it beside it.
QIcon itemIcon(const QPixmap &picture, const QString &title)
{
    if (title.isEmpty() || picture.isNull())
        return QIcon(picture);
    QPixmap drawn(64, 64);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.drawPixmap(QRect(16, 0, 32, 32), picture);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(0x1f, 0x4e, 0x96));
    painter.drawText(QRect(0, 34, 64, 30), Qt::AlignCenter, title);
    return QIcon(drawn);
}

} // namespace

TrayStatusItem::TrayStatusItem(QObject *owner)
    : m_owner(owner)
{
}

TrayStatusItem::~TrayStatusItem()
{
    remove();
}

void TrayStatusItem::create(const QString &imageName)
{
    if (m_item)
        return;
    m_item = new QSystemTrayIcon(m_owner);
    m_imageName = imageName;
    m_item->setIcon(QIcon(ImageLookup::imageNamed(imageName)));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_item->show();
}

void TrayStatusItem::remove()
{
    delete m_item;
    m_menu.reset();
}

void TrayStatusItem::show(const QString &imageName, const QPixmap &picture, const QString &title, const QString &toolTip, QMenu *menu)
{
    std::unique_ptr<QMenu> owned(menu);
    if (!m_item)
        return;
    showTitle(imageName, picture, title, toolTip);
    // The menu goes with the item; a new one replaces it at each refresh.
    m_item->setContextMenu(owned.get());
    m_menu = std::move(owned);
}

void TrayStatusItem::showTitle(const QString &imageName, const QPixmap &picture, const QString &title, const QString &toolTip)
{
    if (!m_item)
        return;
    const QString shownImage = picture.isNull() ? imageName : QString();
    // A tick that changes nothing draws nothing.
    if (picture.isNull() && shownImage == m_imageName && title == m_title && toolTip == m_item->toolTip())
        return;
    m_imageName = shownImage;
    m_title = title;
    m_item->setIcon(itemIcon(picture.isNull() ? ImageLookup::imageNamed(imageName) : picture, title));
    m_item->setToolTip(toolTip);
}
