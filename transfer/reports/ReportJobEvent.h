#pragma once

#include "model/jobevents/TimedJobEvent.h"

#include "foundation/numbers/Decimal.h"

#include <QVariant>

#include <memory>

class ProjectSpec;

// A row of a report: a stored-model timed event filled from a job event copy's
// dictionary, of whatever type the copy was, answering the amounts it was given instead
// of computing them again. A group row holds its children as stored-model events.
class ReportJobEvent : public TimedJobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString jobEventStartDateAsString READ jobEventStartDateAsString)
    Q_PROPERTY(QVariant jobEventStartDateAsStringForInvoice READ jobEventStartDateAsStringForInvoice)
    Q_PROPERTY(QVariant jobEventTimeForInvoice READ jobEventTimeForInvoice)
    Q_PROPERTY(QVariant jobEventRateForInvoice READ jobEventRateForInvoice)
    Q_PROPERTY(QVariant jobEventEarningsForInvoice READ jobEventEarningsForInvoice)
    Q_PROPERTY(Decimal jobEventQuantity READ jobEventQuantity)

public:
    // A row read from a copy's dictionary. The row and its children are made with the
    // class-wide tables closed, so they never stand in for the stored events whose
    // identifiers they carry.
    static std::shared_ptr<ReportJobEvent> reportJobEventWithDictionary(const QVariantMap &dictionary);

    // Stores the field only, without change notification.
    void setJobEventEarnings(double earnings) override { m_jobEventEarnings = earnings; }
    double jobEventEarnings() const override { return m_jobEventEarnings; }
    double jobEventEarningsWithoutDiscountApplied() const override { return m_jobEventEarningsWithoutDiscountApplied; }
    // A row of any type keeps the quantity it was given.
    float quantity() const override { return m_quantity; }
    // A row of a group takes the group's children.
    bool expandable() const override { return m_jobEventType == GroupType; }

    std::shared_ptr<ProjectSpec> projectSpec() const { return m_projectSpec.lock(); }
    // Stores the project copy and passes it to every child row.
    void setProjectSpec(const std::shared_ptr<ProjectSpec> &projectSpec);

    QString jobEventStartDateAsString() const;
    // Null for an expanded row, whose children carry date and time.
    QVariant jobEventStartDateAsStringForInvoice() const;
    QVariant jobEventTimeForInvoice() const;
    // The rate and the earnings before discount as the row was given them, for the job
    // event tags of a template; null for an expanded row.
    QVariant jobEventRateForInvoice() const;
    QVariant jobEventEarningsForInvoice() const;
    // Empty for flat amounts and payments; else the clock time, after the quantity
    // when there is one.
    QString jobEventTime() const override;
    Decimal jobEventQuantity() const;

private:
    std::weak_ptr<ProjectSpec> m_projectSpec;
};
