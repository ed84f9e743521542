/*
 * Shows the state of the timers as a tray item with image, title, tool tip and menu. A tick queues
 * a title refresh; other timer updates refresh the title at once and queue the menu, and changed
 * custom job events queue the menu alone. Queued work runs once from the event loop, and both
 * refreshes take their texts from shownState(). Without an existing item nothing is queued or
 * shown.
 */
#include "shell/tray/StatusItemController.h"

#include "foundation/objects/NotificationCenter.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QMenu>
#include <QTimer>

using namespace Qt::StringLiterals;

const QString StatusItemController::UpdateStatusMenuItemNotification = u"updateStatusMenuItem"_s;
const QString StatusItemController::CustomJobEventsChangedNotification = u"customJobEventsChanged"_s;

StatusItemController::StatusItemController()
    : SharedTrayStatusItem(this)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A running timer's tick changes the title; anything else the menu as well. Every
    // running timer ticks on its own: the title and the menu are made once for all the
    // changes of one turn of the event loop.
    center.addObserver(this, UpdateStatusMenuItemNotification, nullptr, [this](const Notification &notification) {
        if (notification.userInfo.value(u"tick"_s).toBool()) {
            scheduleTitle();
            return;
        }
        refreshTitle();
        scheduleMenu();
    });
    center.addObserver(this, CustomJobEventsChangedNotification, nullptr, [this](const Notification &) { scheduleMenu(); });
}

namespace {

struct Shown
{
    QString imageName;
    QString title;
    QString toolTip;
};

// With only a job event timer running, the lit image comes with an empty title and the general
// tool tip. A quick timer's time fills both texts.
Shown shownState()
{
    const QString quickTimer = SubsystemEntries::shared().text(SubsystemEntries::Text::RunningQuickTimerTime);
    const bool running = !quickTimer.isEmpty() || RunningTimerRegistry::current().numberOfTimersRunning() > 0;
    const QString title = running ? quickTimer : QString();
    return {running ? u"status_item"_s : u"status_item_dimmed"_s, title, title.isEmpty() ? StatusItemController::tr("Juvo timers") : title};
}

} // namespace

// Static, so it works on the shared instance. It renews image, title and tool tip along with the
// menu.
void StatusItemController::refreshMenu()
{
    StatusItemController &controller = sharedInstance();
    if (!controller.m_item.exists())
        return;
    const Shown shown = shownState();
    controller.m_item.show(shown.imageName, {}, shown.title, shown.toolTip, SubsystemEntries::shared().makeMenu(SubsystemEntries::Menu::QuickTimers));
}

void StatusItemController::refreshTitle()
{
    if (!m_item.exists())
        return;
    const Shown shown = shownState();
    m_item.showTitle(shown.imageName, {}, shown.title, shown.toolTip);
}

void StatusItemController::scheduleTitle()
{
    // Calls made while a refresh is waiting are dropped: five ticks in one turn give one refresh.
    // Without an item the flag stays false, so scheduling works again once there is one.
    if (m_titleScheduled || !m_item.exists())
        return;
    m_titleScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change posted during it can queue another.
        m_titleScheduled = false;
        refreshTitle();
    });
}

void StatusItemController::scheduleMenu()
{
    if (m_menuScheduled || !m_item.exists())
        return;
    m_menuScheduled = true;
    // The item may be gone by the time this runs, so refreshMenu() checks for it again.
    QTimer::singleShot(0, this, [this] {
        m_menuScheduled = false;
        refreshMenu();
    });
}
