#include "shell/tray/StatusItemController.h"

#include "foundation/objects/NotificationCenter.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QMenu>

using namespace Qt::StringLiterals;

const QString StatusItemController::UpdateStatusMenuItemNotification = u"updateStatusMenuItem"_s;
const QString StatusItemController::CustomJobEventsChangedNotification = u"customJobEventsChanged"_s;

StatusItemController::StatusItemController()
    : SharedTrayStatusItem(this)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, UpdateStatusMenuItemNotification, nullptr, [](const Notification &) { refreshMenu(); });
    center.addObserver(this, CustomJobEventsChangedNotification, nullptr, [](const Notification &) { refreshMenu(); });
}

void StatusItemController::refreshMenu()
{
    StatusItemController &controller = sharedInstance();
    if (!controller.m_item.exists())
        return;
    const QString quickTimer = SubsystemEntries::shared().text(SubsystemEntries::Text::RunningQuickTimerTime);
    const bool running = !quickTimer.isEmpty() || RunningTimerRegistry::current().numberOfTimersRunning() > 0;
    const QString title = running ? quickTimer : QString();
    controller.m_item.show(running ? u"status_item"_s : u"status_item_dimmed"_s, {}, title, title.isEmpty() ? tr("Juvo timers") : title,
                           SubsystemEntries::shared().makeMenu(SubsystemEntries::Menu::QuickTimers));
}
