#pragma once

#include "model/jobevents/QuantityJobEvent.h"

// Distance at a price per unit of distance; a quantity event of its own type code.
class MileageJobEvent : public QuantityJobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    explicit MileageJobEvent(const QString &identifier = {});

    QString archiveClassName() const override;
};
