#pragma once

#include "spec/JobEventSpec.h"

// The copy of a count of units at a price per unit.
class QuantityJobEventSpec : public JobEventSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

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

protected:
    double baseAmount() const override { return double(m_quantity) * m_jobEventRate; }
};
