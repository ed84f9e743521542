#pragma once

#include "transfer/jobevents/JobEventSpec.h"

// The copy of a flat amount: its earnings field holds the amount before markup and
// discount, whether the copy was built from the stored event or read from an archive.
class FlatRateJobEventSpec : public JobEventSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    explicit FlatRateJobEventSpec(Bare bare)
        : JobEventSpec(bare)
    {
    }

    void setValuesFromJobEvent(const JobEventGroup &event) override;
    QString archiveClassName() const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    QString jobEventRateString() const override;
    QString jobEventTime() const override;

    // Rounded at the end; the field is left as it is.
    double jobEventEarnings() const override;
    // Not rounded.
    double jobEventEarningsWithoutDiscountApplied() const override;
    double markupAmount() const override;

protected:
    void readPackedFields(PackedReader &in) override;
    double baseAmount() const override { return m_jobEventEarnings; }
};
