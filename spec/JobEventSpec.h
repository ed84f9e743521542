#pragma once

#include "spec/JobEventGroupSpec.h"

// The copy of a leaf job event: the taxes, and the fields answered as they are instead
// of summed from children. The kinds differ by their base amount and their rules.
class JobEventSpec : public JobEventGroupSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    // A new leaf of type 0.
    JobEventSpec();
    explicit JobEventSpec(Bare bare)
        : JobEventGroupSpec(bare)
    {
    }

    void setValuesFromJobEvent(const JobEventGroup &event) override;
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QVariantMap dictionary() const override;

    bool canEditTaxes() const override { return true; }
    bool expandable() const override { return false; }
    bool timerRunning() const override { return m_timerRunning; }
    // The timer image while a timer runs: this client's, or another user's.
    QString timerImage() const override;

    float tax1() const override { return m_tax1; }
    float tax2() const override { return m_tax2; }
    uint taxable() const override { return m_taxable; }
    float quantity() const override { return m_quantity; }
    double jobEventRate() const override { return m_jobEventRate; }
    uint hours() const override { return m_hours; }
    uint minutes() const override { return m_minutes; }
    uint seconds() const override { return m_seconds; }
    QString jobEventTime() const override;

    // Base amount with markup and discount, rounded; stored as the earnings field.
    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;
    double markupAmount() const override;
    double earningsFromTaxes1() const override;
    double earningsFromTaxes2() const override;
    double earningsFromCompoundedTaxes2() const override;
    double jobEventEarningsPlusTax() const override;

protected:
    // The amount the kind's markup and discount apply to: the rate for the whole hours
    // and minutes (seconds do not earn).
    virtual double baseAmount() const;
    bool markupApplies() const { return m_markup == 1; }
    // The base amount, marked up, then discounted, then rounded.
    double markedUpAndDiscounted() const;

private:
    float m_tax1 = 0;
    float m_tax2 = 0;
    uint m_taxable = 0;
};
