#pragma once

#include "shell/tray/TrayStatusItem.h"

#include <QObject>

// The document monitor's item beside the clock: how long the active application has been
// used, its image (the monitor's own picture when it has none) and the monitor's menu. It
// lives between setUpStatusItem(true) and (false).
class DocMonitorStatusItemController
    : public QObject
    , public SharedTrayStatusItem<DocMonitorStatusItemController>
{
    Q_OBJECT

public:
    static const QString MonitorCheckedNotification; // "ApplicationMonitorDidCheckForActiveApplication"

    static void refreshMenu();

private:
    friend class SharedTrayStatusItem<DocMonitorStatusItemController>;
    DocMonitorStatusItemController();
};
