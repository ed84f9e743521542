#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

// The timer item beside the clock, an icon of its own: lit while any timer runs, with the
// time of the last running quick timer in its tool tip and drawn on it, and the quick
// timers' menu. It lives between setUpStatusItem(true) and (false); without a tray host
// it keeps its state and draws nothing.
class StatusItemController : public QObject
{
    Q_OBJECT

public:
    static const QString UpdateStatusMenuItemNotification; // "updateStatusMenuItem"
    static const QString CustomJobEventsChangedNotification; // "customJobEventsChanged"

    static StatusItemController &sharedInstance();
    // Tests: removes the item and drops the instance.
    static void resetSharedInstance();

    static void setUpStatusItem(bool shown);
    static void refreshMenu();
    static QSystemTrayIcon *statusItem();
    // What the item shows: its image's name and the quick timer's time.
    static QString imageName();
    static QString title();

private:
    StatusItemController();

    QPointer<QSystemTrayIcon> m_item;
    std::unique_ptr<QMenu> m_menu;
    QString m_imageName;
    QString m_title;
};
