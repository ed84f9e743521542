/*
 * Models a fixed amount by keeping rate and earnings equal through its setters. The getters work
 * out markup and discount from that amount at each call, so the marked-up result is never stored
 * as the rate.
 */
#include "model/jobevents/FlatRateJobEvent.h"

#include "model/jobevents/JobEventKeys.h"
#include "model/store/StoredDictionary.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

FlatRateJobEvent::FlatRateJobEvent(const QString &identifier)
    : JobEvent(identifier)
{
    m_jobEventType = FlatRateType;
}

QString FlatRateJobEvent::archiveClassName() const
{
    return u"FlatRateJobEvent"_s;
}

QString FlatRateJobEvent::jobEventTypeImage() const
{
    return K::FlatRateImage;
}

void FlatRateJobEvent::setJobEventRate(double rate)
{
    m_jobEventRate = rate;
    m_jobEventEarnings = rate;
}

// Passes through the rate setter so that the two values cannot drift apart.
void FlatRateJobEvent::setJobEventEarnings(double earnings)
{
    setJobEventRate(earnings);
}

void FlatRateJobEvent::setDiscountRate(float rate)
{
    m_discountRate = rate;
    // Puts back the exact earnings, which jobEventEarnings() may have rounded.
    setJobEventRate(m_jobEventRate);
}

void FlatRateJobEvent::setDiscounted(uint discounted)
{
    m_discounted = discounted;
    setJobEventRate(m_jobEventRate);
}

QString FlatRateJobEvent::jobEventTime() const
{
    m_jobEventTime = QCoreApplication::translate("FlatRateJobEvent", "NA");
    return m_jobEventTime;
}

// Both percentages apply to the stored earnings, not to each other's result: 200 with 10 percent
// markup and 5 percent discount gives 200 + 20 - 10 = 210.
double FlatRateJobEvent::jobEventEarnings() const
{
    double amount = m_jobEventRate;
    if (m_markup == 1)
        amount = amount + double(m_markupRate) * m_jobEventEarnings / 100;
    // Rounds the member itself, even in this const getter, and the discount below uses the rounded
    // amount.
    m_jobEventEarnings = roundCurrency(m_jobEventEarnings);
    if (m_discounted == 1)
        amount = amount - double(m_discountRate) / 100 * m_jobEventEarnings;
    return roundCurrency(amount);
}

double FlatRateJobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    double amount = m_jobEventEarnings;
    if (m_markup == 1)
        amount = amount + double(m_markupRate) * amount / 100;
    return roundCurrency(amount);
}

void FlatRateJobEvent::loadWithDictionary(const QVariantMap &dictionary)
{
    JobEvent::loadWithDictionary(dictionary);
    // Must follow the base class's load, so that the stored rate replaces whatever earnings that
    // load set.
    setJobEventEarnings(StoredDictionary(dictionary, "FlatRateJobEvent", StoredDictionary::Listed).real(K::JobEventRate));
}
