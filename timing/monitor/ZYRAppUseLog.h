#pragma once

#include "foundation/plist/Archivable.h"

#include <QDateTime>
#include <QString>

#include <memory>

class ZYRAppMonitor;

// One interval of use of a window node of the application monitor: open while its end
// date is null.
class ZYRAppUseLog : public Archivable
{
public:
    static const QString ArchiveClassName; // "ZYRAppUseLog"

    static void registerArchiveClass();

    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime &date) { m_startDate = date; }
    QDateTime endDate() const { return m_endDate; }
    // Refreshes the formatted time.
    void setEndDate(const QDateTime &date);
    // The node the interval belongs to; null once that node is gone.
    std::shared_ptr<ZYRAppMonitor> appMonitor() const { return m_appMonitor.lock(); }
    void setAppMonitor(const std::shared_ptr<ZYRAppMonitor> &monitor) { m_appMonitor = monitor; }
    // "h:mm:ss", hours unpadded.
    QString formattedTime() const { return m_formattedTime; }
    void setFormattedTime(const QString &time) { m_formattedTime = time; }

    // Whole seconds from the start to the end (now on the clock while open); never below
    // 0, should the clock have been set back.
    qint64 seconds() const;
    void updateFormattedTime();
    // The end date from the stored text: the start plus its hours, minutes and seconds.
    void setEndDateBasedOnTime();
    static QString formattedDuration(double seconds);

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    double elapsed() const;

    QDateTime m_startDate;
    QDateTime m_endDate;
    std::weak_ptr<ZYRAppMonitor> m_appMonitor;
    QString m_formattedTime;
};

using ZYRAppUseLogPtr = std::shared_ptr<ZYRAppUseLog>;
