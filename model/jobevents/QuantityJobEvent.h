#pragma once

#include "model/jobevents/JobEvent.h"

// A count of units (or of distance) at a price per unit. Hours given to it become the
// quantity; its minutes stay 0.
class QuantityJobEvent : public JobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    explicit QuantityJobEvent(const QString &identifier = {});

    QString archiveClassName() const override;
    QString jobEventTypeImage() const override;

    float quantity() const override { return m_quantity; }
    void setHours(uint hours) override;
    void setMinutes(uint minutes) override;
    QString jobEventTime() const override;
    // Takes the number the text begins with as the quantity ("2.5 boxes" gives 2.5).
    void setJobEventTime(const QString &time) override;

    // The discount is taken from the marked-up amount.
    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;

    // Compares times by whole quantities instead.
    int timeSortValueFor(const JobEventGroup &event) const override;
};
