/*
 * Holds a payment's copy, whose earnings field is the amount received, taken from the event's
 * rate, while its rate and time texts both read "NA".
 */
#include "transfer/jobevents/PaymentJobEventSpec.h"

#include "model/jobevents/JobEventGroup.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

void PaymentJobEventSpec::setValuesFromJobEvent(const JobEventGroup &event)
{
    // The base fills the shared fields first, so that the assignment below has the last word on
    // the earnings field.
    JobEventSpec::setValuesFromJobEvent(event);
    // The stored earnings already hold the markup; the amount received is the rate.
    m_jobEventEarnings = event.jobEventRate();
}

QString PaymentJobEventSpec::archiveClassName() const
{
    return u"PaymentJobEventSpec"_s;
}

QString PaymentJobEventSpec::jobEventRateString() const
{
    return QCoreApplication::translate("JobEventGroupSpec", "NA");
}

QString PaymentJobEventSpec::jobEventTime() const
{
    return QCoreApplication::translate("JobEventGroupSpec", "NA");
}

double PaymentJobEventSpec::jobEventEarnings() const
{
    return JobEventSpec::jobEventEarningsWithoutDiscountApplied();
}

void PaymentJobEventSpec::setJobEventEarnings(double amount)
{
    sendEdit(amount, u"jobEventEarnings"_s, false, false);
    m_jobEventEarnings = amount;
}
