/*
 * Keeps a payment as one amount at or below zero: either setter writes both rate and earnings, and
 * the earnings getter rounds the stored amount and adds the markup on the way out.
 */
#include "model/jobevents/PaymentJobEvent.h"

#include "model/jobevents/JobEventKeys.h"

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {
double asPayment(double value)
{
    // Both signs are taken: 50 and -50 each become -50, and 0 passes as it is.
    return value <= 0 ? value : -value;
}
} // namespace

PaymentJobEvent::PaymentJobEvent(const QString &identifier)
    : FlatRateJobEvent(identifier)
{
    m_jobEventType = PaymentType;
}

QString PaymentJobEvent::archiveClassName() const
{
    return u"PaymentJobEvent"_s;
}

QString PaymentJobEvent::jobEventTypeImage() const
{
    return K::ExpenseImage;
}

void PaymentJobEvent::setJobEventRate(double rate)
{
    m_jobEventRate = asPayment(rate);
    m_jobEventEarnings = m_jobEventRate;
    didChangeValueForKey(K::JobEventRate);
}

void PaymentJobEvent::setJobEventEarnings(double earnings)
{
    m_jobEventEarnings = asPayment(earnings);
    m_jobEventRate = m_jobEventEarnings;
    didChangeValueForKey(K::JobEventEarnings);
}

double PaymentJobEvent::jobEventEarnings() const
{
    // Only the rounding is written back. The markup goes on a local copy, or each call would add
    // it again: -100 with a markup of 10 gives -110 every time while -100 stays stored.
    m_jobEventEarnings = roundCurrency(m_jobEventEarnings);
    double amount = m_jobEventEarnings;
    if (m_markup == 1)
        amount = amount + double(m_markupRate) * m_jobEventEarnings / 100;
    return roundCurrency(amount);
}

double PaymentJobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    return jobEventEarnings();
}

double PaymentJobEvent::jobEventBalance() const
{
    return m_jobEventPaid == Paid ? 0 : m_jobEventEarnings;
}
