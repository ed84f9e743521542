#pragma once

#include "shell/tray/TrayStatusItem.h"

#include <QObject>

// The timer item beside the clock, an icon of its own: lit while any timer runs, with the
// time of the last running quick timer in its tool tip and drawn on it, and the quick
// timers' menu. It lives between setUpStatusItem(true) and (false); without a tray host
// it keeps its state and draws nothing.
class StatusItemController
    : public QObject
    , public SharedTrayStatusItem<StatusItemController>
{
    Q_OBJECT

public:
    static const QString UpdateStatusMenuItemNotification; // "updateStatusMenuItem"
    static const QString CustomJobEventsChangedNotification; // "customJobEventsChanged"

    static void refreshMenu();

private:
    friend class SharedTrayStatusItem<StatusItemController>;
    StatusItemController();
    void refreshTitle();
    void scheduleTitle();
    void scheduleMenu();

    bool m_titleScheduled = false;
    bool m_menuScheduled = false;
};
