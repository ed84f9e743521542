/*
 * Keeps a tray item up to date with the time and picture of the active application. Each posted
 * monitor check calls refreshMenu(), which reads the current values from the shared entries and
 * hands picture, title, tool tip and menu to the item in one call. While the item does not exist,
 * the check changes nothing.
 */
#include "shell/tray/DocMonitorStatusItemController.h"

#include "foundation/objects/NotificationCenter.h"
#include "shell/registry/SubsystemEntries.h"

#include <QMenu>

using namespace Qt::StringLiterals;

const QString DocMonitorStatusItemController::MonitorCheckedNotification = u"ApplicationMonitorDidCheckForActiveApplication"_s;

namespace {

constexpr int PictureSide = 20;

} // namespace

DocMonitorStatusItemController::DocMonitorStatusItemController()
    : SharedTrayStatusItem(this)
{
    NotificationCenter::defaultCenter().addObserver(this, MonitorCheckedNotification, nullptr, [](const Notification &) { refreshMenu(); });
}

void DocMonitorStatusItemController::refreshMenu()
{
    DocMonitorStatusItemController &controller = sharedInstance();
    if (!controller.m_item.exists())
        return;
    const SubsystemEntries &entries = SubsystemEntries::shared();
    const QString time = entries.text(SubsystemEntries::Text::ActiveAppMonitorTime);
    // A picture of 40 by 20 becomes 20 by 10. A null one is passed on unscaled, along with the
    // image name.
    QPixmap picture = entries.picture(SubsystemEntries::Picture::ActiveAppMonitor);
    if (!picture.isNull())
        picture = picture.scaled(PictureSide, PictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    controller.m_item.show(u"AppMonitor"_s, picture, time, time.isEmpty() ? tr("Juvo document monitor") : time,
                           entries.makeMenu(SubsystemEntries::Menu::AppMonitor));
}
