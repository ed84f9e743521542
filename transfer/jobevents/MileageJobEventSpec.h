#pragma once

#include "transfer/jobevents/QuantityJobEventSpec.h"

// The copy of a distance at a price per unit of distance.
class MileageJobEventSpec : public QuantityJobEventSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    // A new mileage copy (type 6).
    MileageJobEventSpec();
    explicit MileageJobEventSpec(Bare bare)
        : QuantityJobEventSpec(bare)
    {
    }

    QString archiveClassName() const override;
};
