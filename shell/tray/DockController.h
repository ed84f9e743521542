#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class JobEventGroupSpec;

// The application's icon beside the clock: its menu starts and stops the timers of the
// project the job event list shows, a click brings the main window to the front, and a
// badge counts the running timers (also as the launcher's count). Without a tray host it
// keeps its menu and draws nothing.
class DockController : public QObject
{
    Q_OBJECT

public:
    static const QString UpdateDockMenuNotification; // "udpateDockMenu"

    // Owned by the application controller; `activated` raises the main window.
    explicit DockController(QObject *parent = nullptr);
    ~DockController() override;

    QMenu *dockMenu() const { return m_dockMenu.get(); }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    void refreshDockMenu();
    // Adds the start or stop item and the description of a timed, unbilled event that no
    // item has yet.
    void insertJobEvent(const std::shared_ptr<JobEventGroupSpec> &jobEvent, bool timerOn);
    // Redraws the badge when the number of running timers changed.
    void drawOnDockTile();
    // Puts back the plain icon.
    void appWillQuit();

    int numberOfRunningTimers() const { return m_numberOfRunningTimers; }
    const QIcon &applicationIcon() const { return m_applicationIcon; }
    // The plain icon with the count at the top right; the number's left edge is x = 86 for
    // counts above 9 and x = 94 otherwise, on a 128-point icon.
    static QImage badgedIcon(const QImage &plain, int count);

Q_SIGNALS:
    void activated();

private:
    bool okToInsertJobEvent(const JobEventGroupSpec &jobEvent) const;
    void setApplicationIcon(const QIcon &icon, int count);

    std::unique_ptr<QMenu> m_dockMenu;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QIcon m_applicationIcon;
    int m_numberOfRunningTimers = 0;
};
