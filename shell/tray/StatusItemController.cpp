#include "shell/tray/StatusItemController.h"

#include "controls/shared/ImageLookup.h"
#include "foundation/objects/NotificationCenter.h"
#include "shell/registry/SubsystemEntries.h"
#include "spec/jobevents/RunningTimerRegistry.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

const QString StatusItemController::UpdateStatusMenuItemNotification = u"updateStatusMenuItem"_s;
const QString StatusItemController::CustomJobEventsChangedNotification = u"customJobEventsChanged"_s;

namespace {

std::unique_ptr<StatusItemController> &statusItemSlot()
{
    static std::unique_ptr<StatusItemController> controller;
    return controller;
}

// The item's icon with the quick timer's time under the clock, where a menu bar would
// have shown it as the title.
QIcon itemIcon(const QString &imageName, const QString &title)
{
    QPixmap image = ImageLookup::imageNamed(imageName);
    if (title.isEmpty() || image.isNull())
        return QIcon(image);
    QPixmap drawn(64, 64);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.drawPixmap(QRect(16, 0, 32, 32), image);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(0x1f, 0x4e, 0x96));
    painter.drawText(QRect(0, 34, 64, 30), Qt::AlignCenter, title);
    return QIcon(drawn);
}

} // namespace

StatusItemController &StatusItemController::sharedInstance()
{
    std::unique_ptr<StatusItemController> &slot = statusItemSlot();
    if (!slot)
        slot.reset(new StatusItemController);
    return *slot;
}

void StatusItemController::resetSharedInstance()
{
    statusItemSlot().reset();
}

StatusItemController::StatusItemController()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, UpdateStatusMenuItemNotification, nullptr, [](const Notification &) { refreshMenu(); });
    center.addObserver(this, CustomJobEventsChangedNotification, nullptr, [](const Notification &) { refreshMenu(); });
}

void StatusItemController::setUpStatusItem(bool shown)
{
    StatusItemController &controller = sharedInstance();
    if (!shown) {
        delete controller.m_item;
        controller.m_menu.reset();
        return;
    }
    if (controller.m_item)
        return;
    controller.m_item = new QSystemTrayIcon(&controller);
    controller.m_imageName = u"status_item_dimmed"_s;
    controller.m_item->setIcon(QIcon(ImageLookup::imageNamed(controller.m_imageName)));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        controller.m_item->show();
    refreshMenu();
}

void StatusItemController::refreshMenu()
{
    StatusItemController &controller = sharedInstance();
    if (!controller.m_item)
        return;
    const QString quickTimer = SubsystemEntries::shared().text(SubsystemEntries::Text::RunningQuickTimerTime);
    const bool running = !quickTimer.isEmpty() || RunningTimerRegistry::current().numberOfTimersRunning() > 0;
    controller.m_imageName = running ? u"status_item"_s : u"status_item_dimmed"_s;
    controller.m_title = running ? quickTimer : QString();
    controller.m_item->setIcon(itemIcon(controller.m_imageName, controller.m_title));
    controller.m_item->setToolTip(controller.m_title.isEmpty() ? tr("Juvo timers") : controller.m_title);
    // The menu goes with the item; a new one replaces it at each refresh.
    std::unique_ptr<QMenu> menu(SubsystemEntries::shared().makeMenu(SubsystemEntries::Menu::QuickTimers));
    controller.m_item->setContextMenu(menu.get());
    controller.m_menu = std::move(menu);
}

QSystemTrayIcon *StatusItemController::statusItem()
{
    return sharedInstance().m_item;
}

QString StatusItemController::imageName()
{
    return sharedInstance().m_imageName;
}

QString StatusItemController::title()
{
    return sharedInstance().m_title;
}
