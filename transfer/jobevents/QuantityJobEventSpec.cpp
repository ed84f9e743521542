/*
 * Prices a count of units and shows that count as the time text, so a quantity of 3 reads "3.0".
 */
#include "transfer/jobevents/QuantityJobEventSpec.h"

using namespace Qt::StringLiterals;

QuantityJobEventSpec::QuantityJobEventSpec()
{
    m_jobEventType = QuantityType;
}

QString QuantityJobEventSpec::archiveClassName() const
{
    return u"QuantityJobEventSpec"_s;
}

QString QuantityJobEventSpec::jobEventTime() const
{
    m_jobEventTime = QString::asprintf("%.1f", double(m_quantity));
    return m_jobEventTime;
}

void QuantityJobEventSpec::setQuantity(float quantity)
{
    // Only sends the edit; m_quantity is not assigned here.
    sendEdit(quantity, u"quantity"_s, true, false);
}
