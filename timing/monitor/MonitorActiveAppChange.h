#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class ActiveWindowSource;

// Watches the front application on a timer and posts "activeApplicationDidChange" with
// {"activeApplication": name} on each change after the first check. Nothing in the
// program starts it: it has no observer there.
class MonitorActiveAppChange : public QObject
{
    Q_OBJECT

public:
    static const QString DidChangeNotification; // "activeApplicationDidChange"
    static const QString ApplicationKey; // "activeApplication"

    // The source stays the caller's and outlives the watcher.
    explicit MonitorActiveAppChange(ActiveWindowSource &source, QObject *parent = nullptr);

    void beginMonitoringWithTimeInterval(double seconds);
    void stopMonitoring();
    bool isMonitoring() const { return m_timer.isActive(); }
    void checkActiveApp();
    void setActiveApp(const QString &name);

private:
    ActiveWindowSource &m_source;
    QTimer m_timer;
    QString m_activeApp;
};
