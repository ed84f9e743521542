/*
 * Gives a quantity event the mileage type code and its own archive name; its earnings are
 * inherited.
 */
#include "model/jobevents/MileageJobEvent.h"

using namespace Qt::StringLiterals;

MileageJobEvent::MileageJobEvent(const QString &identifier)
    : QuantityJobEvent(identifier)
{
    m_jobEventType = MileageType;
}

QString MileageJobEvent::archiveClassName() const
{
    return u"MileageJobEvent"_s;
}
