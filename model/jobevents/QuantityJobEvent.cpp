/*
 * Works out earnings from a quantity and a rate, afresh on each call. The quantity comes in
 * through the hours or time setter, and the two earnings methods keep their result in a mutable
 * field that they share.
 */
#include "model/jobevents/QuantityJobEvent.h"

#include "foundation/numbers/LeadingNumber.h"
#include "model/jobevents/JobEventKeys.h"

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

QuantityJobEvent::QuantityJobEvent(const QString &identifier)
    : JobEvent(identifier)
{
    m_jobEventType = QuantityType;
}

QString QuantityJobEvent::archiveClassName() const
{
    return u"QuantityJobEvent"_s;
}

QString QuantityJobEvent::jobEventTypeImage() const
{
    return K::QuantityImage;
}

void QuantityJobEvent::setHours(uint hours)
{
    m_quantity = float(hours);
    didChangeValueForKey(K::Hours);
}

void QuantityJobEvent::setMinutes(uint)
{
    m_minutes = 0;
}

QString QuantityJobEvent::jobEventTime() const
{
    // One decimal is shown, so a quantity of 2.26 reads 2.3; the stored quantity is untouched.
    m_jobEventTime = QString::asprintf("%.1f", double(m_quantity));
    return m_jobEventTime;
}

void QuantityJobEvent::setJobEventTime(const QString &time)
{
    m_quantity = float(leadingDoubleValue(time));
    didChangeValueForKey(K::JobEventTime);
}

double QuantityJobEvent::jobEventEarnings() const
{
    // Starting again from quantity and rate keeps markup and discount from building up over calls.
    // For 3 at 10 with a markup and a discount of 10 each: 30, then 33, then 29.7.
    m_jobEventEarnings = double(m_quantity) * m_jobEventRate;
    m_jobEventEarnings = roundCurrency(m_jobEventEarnings);
    if (m_markup == 1)
        m_jobEventEarnings = m_jobEventEarnings + double(m_markupRate) * m_jobEventEarnings / 100;
    if (m_discounted == 1)
        m_jobEventEarnings = m_jobEventEarnings - double(m_discountRate) / 100 * m_jobEventEarnings;
    m_jobEventEarnings = roundCurrency(m_jobEventEarnings);
    return m_jobEventEarnings;
}

double QuantityJobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    // Shares its field with jobEventEarnings: the field holds the result of whichever ran last.
    m_jobEventEarnings = double(m_quantity) * m_jobEventRate;
    if (m_markup == 1)
        m_jobEventEarnings = m_jobEventEarnings + double(m_markupRate) * m_jobEventEarnings / 100;
    m_jobEventEarnings = roundCurrency(m_jobEventEarnings);
    return m_jobEventEarnings;
}

int QuantityJobEvent::timeSortValueFor(const JobEventGroup &event) const
{
    // The cast drops the fraction: 2.2 and 2.9 both give 2.
    return int(event.quantity());
}
