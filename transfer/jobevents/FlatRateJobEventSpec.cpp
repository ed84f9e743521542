/*
 * Specialises a job event for a flat fee, where the rate itself is the amount earned. Each way of
 * loading, from a stored event, an archive or packed data, runs the base class first and then sets
 * the earnings to the rate. Markup and discount are worked out when asked for.
 */
#include "transfer/jobevents/FlatRateJobEventSpec.h"

#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

void FlatRateJobEventSpec::setValuesFromJobEvent(const JobEventGroup &event)
{
    // Must come first, so that the flat amount set below is the one that stays.
    JobEventSpec::setValuesFromJobEvent(event);
    // The stored earnings already hold markup and discount; the flat amount is the rate.
    m_jobEventEarnings = event.jobEventRate();
}

QString FlatRateJobEventSpec::archiveClassName() const
{
    return u"FlatRateJobEventSpec"_s;
}

bool FlatRateJobEventSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JobEventSpec::initWithCoder(coder))
        return false;
    m_jobEventEarnings = coder.decodeDouble(JobEventKeys::JobEventRate);
    return !coder.hasError();
}

void FlatRateJobEventSpec::readPackedFields(PackedReader &in)
{
    JobEventSpec::readPackedFields(in);
    // As from an archive: the amount is the rate.
    m_jobEventEarnings = m_jobEventRate;
}

QString FlatRateJobEventSpec::jobEventRateString() const
{
    return QCoreApplication::translate("JobEventGroupSpec", "NA");
}

QString FlatRateJobEventSpec::jobEventTime() const
{
    return QCoreApplication::translate("JobEventGroupSpec", "NA");
}

// With a base of 200, 10 percent markup and 5 percent discount this gives 200 + 20 - 10 = 210;
// taking the discount from the marked-up 220 would give 209.
double FlatRateJobEventSpec::jobEventEarnings() const
{
    // Markup and discount both from the unmarked amount, as the stored event reckons.
    const double base = baseAmount();
    double earnings = base;
    if (markupApplies())
        earnings += base * m_markupRate / 100;
    if (discounted() == 1)
        earnings -= double(m_discountRate) / 100 * base;
    return roundCurrency(earnings);
}

// Not rounded, unlike jobEventEarnings.
double FlatRateJobEventSpec::jobEventEarningsWithoutDiscountApplied() const
{
    const double base = baseAmount();
    return markupApplies() ? base + base * m_markupRate / 100 : base;
}

double FlatRateJobEventSpec::markupAmount() const
{
    return markupApplies() ? baseAmount() * m_markupRate / 100 : 0;
}
