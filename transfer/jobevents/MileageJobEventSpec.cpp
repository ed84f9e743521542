/*
 * Marks a quantity copy as mileage; counting and pricing are inherited unchanged.
 */
#include "transfer/jobevents/MileageJobEventSpec.h"

using namespace Qt::StringLiterals;

MileageJobEventSpec::MileageJobEventSpec()
{
    m_jobEventType = MileageType;
}

QString MileageJobEventSpec::archiveClassName() const
{
    return u"MileageJobEventSpec"_s;
}
