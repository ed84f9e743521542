#include "model/MileageJobEvent.h"

using namespace Qt::StringLiterals;

MileageJobEvent::MileageJobEvent()
{
    m_jobEventType = MileageType;
}

QString MileageJobEvent::archiveClassName() const
{
    return u"MileageJobEvent"_s;
}
