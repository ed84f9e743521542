#pragma once

#include "transfer/jobevents/JobEventSpec.h"

// The copy of a payment: its earnings field holds the amount received (at most 0)
// before any markup. No discount applies to a payment.
class PaymentJobEventSpec : public JobEventSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(double jobEventEarnings READ jobEventEarnings WRITE setJobEventEarnings)

public:
    explicit PaymentJobEventSpec(Bare bare)
        : JobEventSpec(bare)
    {
    }

    void setValuesFromJobEvent(const JobEventGroup &event) override;
    QString archiveClassName() const override;

    int discounted() const override { return 0; }
    QString jobEventRateString() const override;
    QString jobEventTime() const override;

    // The amount with its markup, rounded; the same before discount.
    double jobEventEarnings() const override;
    // Sent to the data service and kept in the copy at once, so the new payment shows.
    void setJobEventEarnings(double amount);

protected:
    double baseAmount() const override { return m_jobEventEarnings; }
};
