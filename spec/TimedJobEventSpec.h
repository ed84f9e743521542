#pragma once

#include "spec/JobEventSpec.h"

#include <QRectF>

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
    explicit TimedJobEventSpec(Bare bare)
        : JobEventSpec(bare)
    {
    }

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

    // "hh:mm:ss", or decimal hours when the "showTimeInDecimal" default is on; seconds
    // and minutes past their range are carried first.
    QString jobEventTime() const override;
    // The same with "hh:mm".
    QString shortJobEventTime() const override;
    // Decimal hours in the current locale, the decimal mark always shown.
    static QString formatTimeFromNumber(double hours);

    // Rounded to the currency step before and after markup and discount; not stored.
    double jobEventEarnings() const override;
    // Rounded to whole cents, whatever the currency's step.
    double markupAmount() const override;

private:
    // Carries seconds and minutes past 59 upward in the fields, then makes and keeps
    // the time text.
    QString timeText(bool withSeconds) const;

    QList<UserLogSpecPtr> m_userLog;
    QString m_nameWithProjectAndClientNames;
    QDateTime m_occurrenceDate;
    QRectF m_rect;
};
