#pragma once

#include "model/jobevents/JobEvent.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <utility>

// Work charged by the hour, with the log of every start and stop of its timer. The
// model is told of starts and stops by the data service; running timers tick on the
// value copies.
class TimedJobEvent : public JobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QDateTime occurrenceDate READ occurrenceDate WRITE setOccurrenceDate)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setIsSelected)
    Q_PROPERTY(QRectF rect READ rect WRITE setRect)
    Q_PROPERTY(QString updatedJobEventTime READ updatedJobEventTime)
    Q_PROPERTY(QString jobEventStartTime READ jobEventStartTime)
    Q_PROPERTY(QString jobEventEndTime READ jobEventEndTime)
    Q_PROPERTY(QString nameWithProjectAndClientNames READ nameWithProjectAndClientNames)

public:
    explicit TimedJobEvent(const QString &identifier = {});
    // Reads an event dictionary of calendar synchronisation into a freshly made event.
    void initWithiCalEventDictionary(const QVariantMap &dictionary);

    QString archiveClassName() const override;

    // The timer log, oldest first.
    QList<UserLogPtr> userLog() const override { return m_userLog; }
    void setUserLog(const QList<UserLogPtr> &log) { m_userLog = log; }
    void insertInUserLog(const UserLogPtr &entry, qsizetype index);
    // Removes that very entry wherever it stands; the index is not used.
    void removeInUserLog(const UserLogPtr &entry, qsizetype index);
    void replaceObjectInUserLogAtIndex(qsizetype index, const UserLogPtr &entry);
    // True when the log is not empty.
    bool loadUserLog();

    // The running timer of a subclass; not owned, cleared on stop.
    QTimer *timer() const { return m_timer; }
    void setTimer(QTimer *timer) { m_timer = timer; }

    bool timerRunning() const override { return m_timerRunning; }
    // Stores the flag and passes the state up to the parent group, else the project.
    void setTimerRunning(bool running) override;
    // The sender is the caller's timer object, which the model does not use. Starting
    // a running timer stops it instead.
    void startTimer(QObject *sender, const QString &user, const QString &userId);
    void stopTimer(QObject *sender, const QString &user, const QString &userId);
    // Rounds the time with roundedTime(). The argument is not used.
    void autoRound(bool sender = false);
    struct Time
    {
        uint hours = 0;
        uint minutes = 0;
    };
    // A time rounded up to the step of the "roundTimeSelection" default (6 minutes when
    // absent, its size when negative, none when 0): half a minute or more counts as a
    // minute, then the minutes rise to the next multiple of the step, whole hours carry
    // and the seconds are dropped. A time already on a step stays. The stored events and
    // their copies both round through here, so both bill the same time.
    static Time roundedTime(uint hours, uint minutes, uint seconds);
    // Adds one minute.
    void increment();

    QString jobEventTime() const override;
    // Reads "h:mm:ss" or decimal hours in the locale's decimal mark ("1.5").
    void setJobEventTime(const QString &time) override;
    // "h:mm:ss".
    QString updatedJobEventTime() const;
    // The hourly rule, rounded before markup and discount but not after them.
    double jobEventEarnings() const override;

    // A start at exactly midnight takes the current time of day; a start after the end
    // moves both dates to the start's day, keeping their times of day.
    void setJobEventStartDate(const QDateTime &date) override;
    // The start a date set as the start gives, before its end is looked at: exactly midnight
    // takes the current time of day on that day.
    static QDateTime startDateTaken(const QDateTime &date);
    // The start and end a start set past the end `oldEnd` gives.
    static std::pair<QDateTime, QDateTime> spanMovedPastItsEnd(const QDateTime &oldStart, const QDateTime &oldEnd, const QDateTime &start);
    // Stores the start as a calendar date without any rule.
    void forceSetJobEventStartDate(const QDateTime &date);
    // The end becomes the start plus the hours and minutes.
    void calculateEndDateFromTime();
    // The time between two dates, to the nearest minute, as "hh:mm:0", or as decimal
    // hours when the "showTimeInDecimal" default is on.
    static QString newTimeFromStartDate(const QDateTime &start, const QDateTime &end);
    QString newTimeFromStartAndEndDates() const;
    // "h:mm" clock texts of the start and end, in 12-hour form (without a morning or
    // afternoon mark) when the locale's short time style has no 24-hour clock.
    QString jobEventStartTime() const;
    QString jobEventEndTime() const;
    // "name (project - client)".
    QString nameWithProjectAndClientNames() const;

    QDateTime occurrenceDate() const { return m_occurrenceDate; }
    void setOccurrenceDate(const QDateTime &date) { m_occurrenceDate = date; }
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF &rect) { m_rect = rect; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }

    // The time each user ran the timer, in whole minutes, one dictionary per user.
    QVariant userLogReportDictionaries() const override;

    void storedOwnFields(StoredFields &values) const override;
    void storedOwnState(StoredState &state) const override;
    void loadWithDictionary(const QVariantMap &dictionary) override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

protected:
    bool readsLeafValue(const QString &key) const override;

private:
    QList<UserLogPtr> m_userLog;
    QPointer<QTimer> m_timer;
    QRectF m_rect;
    bool m_isSelected = false;
    QDateTime m_occurrenceDate;
};
