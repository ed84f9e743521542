#pragma once

#include "transfer/jobevents/JobEventSpec.h"

// The copy of a count of units at a price per unit.
class QuantityJobEventSpec : public JobEventSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(float quantity READ quantity WRITE setQuantity)

public:
    // A new quantity copy (type 2).
    QuantityJobEventSpec();
    explicit QuantityJobEventSpec(Bare bare)
        : JobEventSpec(bare)
    {
    }

    QString archiveClassName() const override;
    bool canEditTime() const override { return true; }
    QString jobEventTime() const override;
    // Sent to the data service with the parent's identifier.
    void setQuantity(float quantity);

protected:
    double baseAmount() const override { return double(m_quantity) * m_jobEventRate; }
};
