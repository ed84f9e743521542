#pragma once

#include "model/jobevents/JobEvent.h"

// A flat amount: the rate is the amount and the earnings follow it; no time.
class FlatRateJobEvent : public JobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    explicit FlatRateJobEvent(const QString &identifier = {});

    QString archiveClassName() const override;
    QString jobEventTypeImage() const override;

    // Both set the rate and the earnings to the value, without change notification.
    void setJobEventRate(double rate) override;
    void setJobEventEarnings(double earnings) override;
    // Store, then put the earnings back at the rate.
    void setDiscountRate(float rate) override;
    void setDiscounted(uint discounted) override;

    QString jobEventTime() const override;
    // Markup and discount both taken from the unmarked amount.
    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;

    // A stored flat rate takes its earnings from the stored rate.
    void loadWithDictionary(const QVariantMap &dictionary) override;
};
