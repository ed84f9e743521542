#pragma once

#include "model/jobevents/FlatRateJobEvent.h"

// A payment: rate and earnings hold the amount as a value of at most 0; it takes a
// markup but no discount.
class PaymentJobEvent : public FlatRateJobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    explicit PaymentJobEvent(const QString &identifier = {});

    QString archiveClassName() const override;
    QString jobEventTypeImage() const override;

    // Store a positive value negated into both fields, then notify.
    void setJobEventRate(double rate) override;
    void setJobEventEarnings(double earnings) override;

    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;
    // The stored earnings, not recomputed; 0 when paid.
    double jobEventBalance() const override;
};
