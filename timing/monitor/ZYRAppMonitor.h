#pragma once

#include "foundation/plist/Archivable.h"
#include "timing/monitor/ZYRAppUseLog.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// A node of the application monitor's tree: an application (appName set) with one window
// node a window or document title under it. A window node is timed by its intervals; an
// application's time is that of its window nodes. A window node may be linked to a timed
// job event, whose timer then runs exactly while the node is active.
class ZYRAppMonitor
    : public Archivable
    , public std::enable_shared_from_this<ZYRAppMonitor>
{
public:
    static const QString ArchiveClassName; // "ZYRAppMonitor"
    static constexpr int ScaledImageSide = 16;

    static void registerArchiveClasses();
    // The classes a file or a drag of the monitor may hold.
    static QStringList archiveClassNames();

    // The class-wide registry of application nodes, under their title and their appName.
    static std::shared_ptr<ZYRAppMonitor> appMonitorForKey(const QString &key);
    static void addAppMonitor(const std::shared_ptr<ZYRAppMonitor> &monitor);
    static void removeAppMonitor(const ZYRAppMonitor &monitor);
    // The keys in the order they were first registered.
    static QStringList registeredKeys();
    // Tests: forgets every entry.
    static void clearRegistry();

    // An application node named and titled `name`.
    static std::shared_ptr<ZYRAppMonitor> forApplication(const QString &appName, const QString &title, const QImage &image);

    QString appName() const { return m_appName; }
    void setAppName(const QString &name) { m_appName = name; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    // The icon fitted to 16 × 16, made on first request.
    QImage scaledImage() const;
    // Sets both icons.
    void setScaledImage(const QImage &image);
    QString jobEventID() const { return m_jobEventID; }
    void setJobEventID(const QString &identifier) { m_jobEventID = identifier; }
    bool active() const { return m_active; }
    const QList<std::shared_ptr<ZYRAppMonitor>> &children() const { return m_children; }
    // The application node a window node belongs to; null for an application node.
    std::shared_ptr<ZYRAppMonitor> parent() const { return m_parent.lock(); }

    // A node with window nodes answers their intervals in child order, else its own.
    QList<ZYRAppUseLogPtr> useLogs() const;
    const QList<ZYRAppUseLogPtr> &ownUseLogs() const { return m_useLogs; }
    void setUseLogs(const QList<ZYRAppUseLogPtr> &logs);
    qsizetype countOfUseLogs() const { return m_useLogs.size(); }
    void insertUseLog(const ZYRAppUseLogPtr &log, qsizetype index);
    void removeUseLogAt(qsizetype index);
    // Removes these intervals wherever they are in this node or its window nodes.
    void removeUseLogs(const QList<ZYRAppUseLogPtr> &logs);

    void setChildren(const QList<std::shared_ptr<ZYRAppMonitor>> &children);
    void insertChild(const std::shared_ptr<ZYRAppMonitor> &child, qsizetype index);
    void removeChildAt(qsizetype index);
    std::shared_ptr<ZYRAppMonitor> appMonitorForWindowTitle(const QString &title) const;
    std::shared_ptr<ZYRAppMonitor> createChildForWindowWithTitle(const QString &title);

    // Opens an interval (true) or closes every open one (false), and has a linked job
    // event's timer follow.
    void setActive(bool active);
    void activateTimerForAssociatedJobEvent(bool active);

    qint64 totalSeconds() const;
    // "hh:mm:ss", each part at least two digits.
    QString formattedTime() const;
    // Refreshes the text of the last interval.
    void updateUseLogTimes();
    // Empties the intervals and window nodes, those of the window nodes first.
    void clearUseLogs();
    // Also takes the node out of the registry.
    void clearSelfAndUseLogs();

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    void adopt(const ZYRAppUseLogPtr &log);

    QString m_appName;
    QString m_title;
    QList<ZYRAppUseLogPtr> m_useLogs;
    QImage m_image;
    mutable QImage m_scaledImage;
    QHash<QString, std::shared_ptr<ZYRAppMonitor>> m_windows;
    QList<std::shared_ptr<ZYRAppMonitor>> m_children;
    std::weak_ptr<ZYRAppMonitor> m_parent;
    QString m_jobEventID;
    bool m_active = false;
};

using ZYRAppMonitorPtr = std::shared_ptr<ZYRAppMonitor>;
