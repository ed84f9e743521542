#pragma once

#include "calendar/StoredList.h"
#include "timing/desktop/ActiveWindowSource.h"
#include "timing/monitor/ZYRAppMonitor.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class AppMonitorWindow;
class NetSleepWatcher;
class QMenu;
class QMimeData;

// The application monitor: while it watches, a poll each second finds the front window
// and keeps exactly one window node of the tree active (timed). It reads the tree from
// "AppUseLog" in the data folder when it is made, so that no quit writes over a file it
// never read, and writes it at quit.
class ZYRAppMonitorController : public QObject
{
    Q_OBJECT

public:
    // Notification names and keys, as observers elsewhere know them.
    static const QString ActiveApplicationDidChange; // "ActiveApplicationDidChange"
    static const QString DidCheckForActiveApplication; // "ApplicationMonitorDidCheckForActiveApplication"
    static const QString DidChangeActivationState; // "ApplicationMonitorDidChangeActivationState"
    static const QString IsActiveKey; // "ApplicationMonitorIsActive"
    static const QString StartOnLaunchDefault; // "startDocMonitorOnLaunch"
    // The drags of the tree's nodes and of intervals.
    static const QString &SummaryMimeType;
    static const QString &ItemsMimeType;

    // Without a source the monitor cannot start; `unavailable` then says why.
    ZYRAppMonitorController(std::unique_ptr<ActiveWindowSource> source, const QString &unavailable, const QString &path = savePath());
    ~ZYRAppMonitorController() override;

    static QString savePath();

    bool canMonitor() const { return bool(m_source); }
    QString unavailableReason() const { return m_unavailable; }
    const QList<ZYRAppMonitorPtr> &appMonitors() const { return m_appMonitors; }

    void startMonitoring();
    void stopMonitoring();
    void toggleMonitoring();
    bool isMonitoring() const { return m_timer.isActive(); }
    // "Start Monitoring" or "Stop Monitoring".
    QString buttonTitle() const;

    // One poll.
    void checkActiveApplication();
    // Every open interval closes before the computer sleeps; the first poll after the wake
    // opens new ones.
    void followSleep(NetSleepWatcher &watcher);
    void computerWillSleep();

    ZYRAppMonitorPtr appMonitorBySearchingAllKeysContainingKey(const QString &name) const;
    ZYRAppMonitorPtr appMonitorForFullSearchOfKey(const QString &name) const;
    // The window node of a document opened from the file cabinet, made when missing.
    ZYRAppMonitorPtr appMonitorChildForDocumentWithTitle(const QString &title, const QString &applicationName);
    // Starts watching and links the document's node to the job event.
    void trackDocument(const QString &title, const QString &applicationName, const QString &jobEventIdentifier);

    // The last active application node, else the last one of the last poll's application.
    ZYRAppMonitorPtr activeAppMonitor() const;
    QString activeAppName() const { return m_activeAppName; }
    QString activeWindowTitle() const { return m_activeWindowTitle; }
    ZYRAppMonitorPtr activeWindowMonitor() const { return m_activeWindowMonitor; }
    // The active application's time, empty when there is none.
    QString activeTime() const;

    // The menu of the item beside the clock: filled as it opens.
    QMenu *menuShowingAppMonitorsUse();
    void fillMenu(QMenu &menu);

    // Clearing: every node, or the nodes given (a window node stays, emptied).
    void performClearAllLogs();
    void performClearLog(const QList<ZYRAppMonitorPtr> &nodes);
    void deleteUseLogs(const QList<ZYRAppUseLogPtr> &logs);
    // The sheets of the window, or the beep when there is nothing to clear.
    void clearAllLogs();
    void clearLog(const QList<ZYRAppMonitorPtr> &nodes);

    // Drags: an archive of the intervals and a token naming this drag of this process.
    QMimeData *mimeDataForNodes(const QList<ZYRAppMonitorPtr> &nodes);
    QMimeData *mimeDataForUseLogs(const QList<ZYRAppUseLogPtr> &logs);
    // "totalSeconds" and, when the last interval's node has one, "appName".
    static QVariantMap sumTimeForUseLogs(const QList<ZYRAppUseLogPtr> &logs);
    // The seconds of dropped intervals; nothing when the data holds none of ours.
    std::optional<qint64> droppedSeconds(const QMimeData &data) const;
    // Removes what this process dragged; another process's drag removes nothing.
    void removeDropped(const QMimeData &data);

    bool loadMonitorData();
    bool saveMonitorData();
    // After a restore: the monitor reads the restored file.
    void reloadMonitorData();

    // The window, made on first use.
    AppMonitorWindow &window();
    void bringToFront();
    static bool openApplication(const ActiveWindowSource *source, const QString &appName);
    const ActiveWindowSource *source() const { return m_source.get(); }

Q_SIGNALS:
    // The list of application nodes or their window nodes changed.
    void treeChanged();
    // Times or activity changed, the tree's shape did not.
    void timesChanged();
    void monitoringChanged(bool monitoring);

private:
    void setActiveAppName(const QString &name);
    void deactivateAll();
    void postChecked();
    void appendAppMonitor(const ZYRAppMonitorPtr &monitor);
    void setAppMonitors(const QList<ZYRAppMonitorPtr> &monitors);

    struct Drag
    {
        QByteArray token;
        QList<ZYRAppMonitorPtr> nodes;
        QList<ZYRAppUseLogPtr> logs;
    };
    QByteArray newDrag(Drag drag);

    std::unique_ptr<ActiveWindowSource> m_source;
    QString m_unavailable;
    QString m_path;
    QList<ZYRAppMonitorPtr> m_appMonitors;
    QTimer m_timer;
    QString m_activeAppName;
    QString m_activeWindowTitle;
    ZYRAppMonitorPtr m_activeWindowMonitor;
    std::optional<FrontWindow> m_lastFront;
    bool m_blocked = false;
    StoredList::Written m_written;
    std::optional<Drag> m_drag;
    AppMonitorWindow *m_window = nullptr;
};
