#pragma once

#include "transfer/jobevents/JobEventSpec.h"

#include <QRectF>

#include <memory>

class KeyPredicate;
class QTimer;

// The copy of work charged by the hour, with its timer log.
class TimedJobEventSpec : public JobEventSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString nameWithProjectAndClientNames READ nameWithProjectAndClientNames)
    Q_PROPERTY(QRectF rect READ rect WRITE setRect)

public:
    // A new timed copy (type 0).
    TimedJobEventSpec();
    explicit TimedJobEventSpec(Bare bare);
    ~TimedJobEventSpec() override;

    void setValuesFromJobEvent(const JobEventGroup &event) override;
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QVariantMap dictionary() const override;

    bool canEditTime() const override { return true; }

    QList<UserLogSpecPtr> userLog() const override { return m_userLog; }
    void setUserLog(const QList<UserLogSpecPtr> &log) { m_userLog = log; }
    QDateTime occurrenceDate() const override { return m_occurrenceDate; }
    QString nameWithProjectAndClientNames() const { return m_nameWithProjectAndClientNames; }
    void setNameWithProjectAndClientNames(const QString &name) { m_nameWithProjectAndClientNames = name; }
    // The box of the event in the day timeline.
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF &rect) { m_rect = rect; }

    // Timers. Starting registers a private running copy that ticks every second into
    // the list's copy; the tag 13 on the sender forces the change past another user's
    // timer.
    void startTimer(QObject *sender) override;
    void stopTimer(QObject *sender);
    // Starts the one-second tick and the one-minute update while the flag is set.
    void resumeTimer() override;
    void invalidateTimer() override;
    bool tickTimerActive() const;
    void increment();
    void doMinuteUpdate();
    // When asked, rounds the time as the stored event does (TimedJobEvent::roundedTime).
    void autoRound(bool round);
    bool checkTimerRunning() const override;
    bool timerRunningOnRemoteMachine() const override;

    void setHours(uint hours) { m_hours = hours; }
    // Borrows whole hours for negative minutes; the time never goes below zero.
    void setMinutes(int minutes);
    void setSeconds(uint seconds) { m_seconds = seconds; }

    // Date edits wait 0.85 s so that the newest one wins; a start after the end (or an
    // end before the start) also moves the other date onto the edited day.
    void setJobEventStartDate(const QVariant &date) override;
    void setJobEventEndDate(const QVariant &date) override;
    void setJobEventStartDateOnServer(const QDateTime &date);
    void setJobEventEndDateOnServer(const QDateTime &date);
    // Sends the waiting date edits now instead of after the delay.
    void sendWaitingDates();
    bool hasWaitingDates() const { return !m_waitingSends.isEmpty(); }
    QDateTime tempStartDate() const { return m_tempStartDate; }
    QDateTime tempEndDate() const { return m_tempEndDate; }
    // The time between the start and end dates, as the stored event computes it.
    QString newTimeFromStartAndEndDates() const;

    // Script commands.
    void handleToggleTimer() override;
    void handleStartTimer();
    void handleStopTimer();

    // Reads "h:mm:ss" or decimal hours "h.f"; parts left out keep their fields.
    void setJobEventTime(const QString &time) override;
    // "h:mm:ss" of whole seconds.
    static QString stringFromTimeInterval(double seconds);
    static KeyPredicate timedEventsPredicate();

    // "hh:mm:ss", or decimal hours when the "showTimeInDecimal" default is on; seconds
    // and minutes past their range are carried first.
    QString jobEventTime() const override;
    // The same with "hh:mm".
    QString shortJobEventTime() const override;

    // Rounded to the currency step before and after markup and discount; not stored.
    double jobEventEarnings() const override;
    // Rounded to whole cents, whatever the currency's step.
    double markupAmount() const override;

protected:
    void writePackedFields(PackedWriter &out, const QSet<QString> &hidden) const override;
    void readPackedFields(PackedReader &in) override;

private:
    // Carries seconds and minutes past 59 upward in the fields, then makes and keeps
    // the time text.
    QString timeText(bool withSeconds) const;

    struct DateSend
    {
        QString key;
        QDateTime date;
    };
    void editDate(const QString &key, const QDateTime &date);
    void sendDate(const QString &key, const QDateTime &date);

    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<QTimer> m_serverTimer;
    std::unique_ptr<QTimer> m_dateSendTimer;
    QList<DateSend> m_waitingSends;
    QDateTime m_tempStartDate;
    QDateTime m_tempEndDate;
    QList<UserLogSpecPtr> m_userLog;
    QString m_nameWithProjectAndClientNames;
    QDateTime m_occurrenceDate;
    QRectF m_rect;
};
