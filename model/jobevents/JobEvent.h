#pragma once

#include "model/jobevents/JobEventGroup.h"

// What the leaf kinds share: taxes, and the fields answered as they are rather than
// summed from children. Never made by the factory.
class JobEvent : public JobEventGroup
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(uint taxable READ taxable WRITE setTaxable)
    Q_PROPERTY(float tax1 READ tax1 WRITE setTax1)
    Q_PROPERTY(float tax2 READ tax2 WRITE setTax2)

public:
    using JobEventGroup::JobEventGroup;

    uint taxable() const override { return m_taxable; }
    void setTaxable(uint taxable) { m_taxable = taxable; }
    float tax1() const override { return m_tax1; }
    void setTax1(float tax) { m_tax1 = tax; }
    float tax2() const override { return m_tax2; }
    void setTax2(float tax) { m_tax2 = tax; }

    double jobEventRate() const override { return m_jobEventRate; }
    int jobEventPaid() const override { return m_jobEventPaid; }
    float quantity() const override { return 0; }
    uint hours() const override { return m_hours; }
    uint minutes() const override { return m_minutes; }
    bool isExpense() const override { return m_isExpense; }
    bool ratesEditable() const override { return true; }
    bool expandable() const override { return false; }
    QString jobEventTypeImage() const override;

    // The hourly rule (seconds not counted), rounded before and after the markup.
    double jobEventEarningsWithoutDiscountApplied() const override;
    double earningsFromTaxes1() const override;
    double earningsFromTaxes2() const override;
    double earningsFromCompoundedTaxes2() const override;
    double jobEventBalance() const override;

    void storedOwnFields(StoredFields &values) const override;
    void storedOwnState(StoredState &state) const override;
    void loadWithDictionary(const QVariantMap &dictionary) override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

protected:
    // The currency rounding of the current locale.
    static double roundCurrency(double value);
    bool readsLeafValue(const QString &key) const override;

private:
    float m_tax1 = 0;
    float m_tax2 = 0;
    uint m_taxable = 0;
};
