#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"

// The copy of a leaf job event: the taxes, and the fields answered as they are instead
// of summed from children. The kinds differ by their base amount and their rules.
class JobEventSpec : public JobEventGroupSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(double markupRate READ markupRate WRITE setMarkupRate)
    Q_PROPERTY(float tax1 READ tax1 WRITE setTax1)
    Q_PROPERTY(float tax2 READ tax2 WRITE setTax2)
    Q_PROPERTY(uint markup READ markup WRITE setMarkup)
    Q_PROPERTY(uint taxable READ taxable WRITE setTaxable)
    Q_PROPERTY(double jobEventRate READ jobEventRate WRITE setJobEventRate)
    Q_PROPERTY(QString time READ time WRITE setTime)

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

    // Edits sent to the data service with the parent's identifier (see the group).
    void setMarkupRate(double rate);
    void setTax1(float rate);
    void setTax2(float rate);
    void setMarkup(uint markup);
    void setTaxable(uint taxable);
    void setJobEventRate(double rate);
    // A running timer of the event shows the new time at once; no text sends "0:00:00".
    void setTime(const QString &time);

    // Base amount with markup and discount, rounded; stored as the earnings field.
    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;
    double markupAmount() const override;
    double earningsFromTaxes1() const override;
    double earningsFromTaxes2() const override;
    double earningsFromCompoundedTaxes2() const override;
    double jobEventEarningsPlusTax() const override;

protected:
    void writePackedFields(PackedWriter &out, const QSet<QString> &hidden) const override;
    void readPackedFields(PackedReader &in) override;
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
