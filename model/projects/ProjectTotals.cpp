// A project's totals: its earnings, balance, states, time and quantity, each read from its
// job events, and all of them at once for the project's copy.

#include "model/projects/Project.h"

#include "foundation/dates/DurationText.h"
#include "foundation/numbers/CurrencyText.h"
#include "model/jobevents/EventThreads.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/RoundingLocale.h"

#include <typeinfo>
#include <vector>

namespace {

// Decides by exact dynamic type, so a class derived from PaymentJobEvent would not count as a
// payment.
bool isPaymentJobEvent(const JobEventGroup &event)
{
    return typeid(event) == typeid(PaymentJobEvent);
}

// The paid states a list's events hold, as the invoiced and paid statuses weigh them: 0
// when none is billed (paid), 1 when all are, -1 when some are.
struct PaidStates
{
    // These flags only ever turn from false to true, so the order in which events are added does
    // not matter.
    bool unbilled = false;
    bool billed = false;
    bool unpaid = false;
    bool paid = false;

    // An Invoiced event is both billed and unpaid. One Invoiced and one Paid event therefore give
    // invoiced() 1 but paidStatus() -1. A state other than the three sets nothing.
    void add(int state)
    {
        unbilled = unbilled || state == JobEventGroup::Unbilled;
        billed = billed || state == JobEventGroup::Paid || state == JobEventGroup::Invoiced;
        unpaid = unpaid || state == JobEventGroup::Unbilled || state == JobEventGroup::Invoiced;
        paid = paid || state == JobEventGroup::Paid;
    }
    // An empty list leaves all flags false and answers 0 here and in paidStatus().
    int invoiced() const { return !billed ? 0 : (unbilled ? -1 : 1); }
    int paidStatus() const { return !paid ? 0 : (unpaid ? -1 : 1); }
};

PaidStates paidStatesOf(const QList<JobEventPtr> &events)
{
    PaidStates states;
    for (const JobEventPtr &event : events)
        states.add(event->jobEventPaid());
    return states;
}

} // namespace

// Totals

double Project::billedEarnings(const JobEventGroup &event)
{
    // Payments and non-billable events add nothing to what the project earns.
    if (isPaymentJobEvent(event) || event.nonBillable())
        return 0;
    // Read before any discount, since discountedProjectEarnings() takes the project's rate off the
    // whole sum. Negative earnings count as 0 rather than lowering the sum.
    const double earnings = event.jobEventEarningsWithoutDiscountApplied();
    return earnings > 0 ? earnings : 0;
}

double Project::projectEarnings() const
{
    double sum = 0;
    for (const JobEventPtr &event : m_jobEvents)
        sum += billedEarnings(*event);
    return discountedProjectEarnings(sum);
}

// The last step of both projectEarnings() and totals(), so both leave the same cached value. The
// rate is a percentage: 200 billed at a rate of 10 gives 180.
double Project::discountedProjectEarnings(double billed) const
{
    if (m_projectDiscounted != 0)
        billed -= billed * double(m_projectDiscountRate) / 100;
    m_projectEarnings = billed;
    return billed;
}

// Counts only billable events still Unbilled. Unlike billedEarnings(), it does not leave payments
// out by type, and negative amounts lower the result.
double Project::projectBalance() const
{
    double positive = 0;
    double negative = 0;
    for (const JobEventPtr &event : m_jobEvents) {
        if (event->nonBillable() || event->jobEventPaid() != JobEventGroup::Unbilled)
            continue;
        // jobEventEarnings() only chooses the side; the amount added is the one without discount.
        // An event whose earnings are 0 is skipped, whatever its undiscounted amount.
        const double earnings = event->jobEventEarnings();
        if (earnings > 0)
            positive += event->jobEventEarningsWithoutDiscountApplied();
        else if (earnings < 0)
            negative += event->jobEventEarningsWithoutDiscountApplied();
    }
    return discountedProjectBalance(positive, negative);
}

// Takes the rate off each side before adding them: 300 and -100 at a rate of 10 become 270 and
// -90, a balance of 180.
double Project::discountedProjectBalance(double positive, double negative) const
{
    if (m_projectDiscounted != 0) {
        positive -= positive * double(m_projectDiscountRate) / 100;
        negative -= negative * double(m_projectDiscountRate) / 100;
    }
    m_projectBalance = positive + negative;
    return m_projectBalance;
}

int Project::projectInvoiced() const
{
    m_projectInvoiced = paidStatesOf(m_jobEvents).invoiced();
    return m_projectInvoiced;
}

int Project::projectPaidStatus() const
{
    m_projectPaidStatus = paidStatesOf(m_jobEvents).paidStatus();
    return m_projectPaidStatus;
}

// Leaves payments out, but neither drops negative or non-billable events nor applies the project's
// discount rate here.
double Project::projectEstimate() const
{
    double sum = 0;
    for (const JobEventPtr &event : m_estimateJobEvents) {
        if (!isPaymentJobEvent(*event))
            sum += event->jobEventEarnings();
    }
    m_projectEstimate = sum;
    return sum;
}

namespace {
// Matches the paid state alone: payments, non-billable events and negative earnings in that state
// are all summed.
double earningsWithPaidState(const QList<JobEventPtr> &events, int state)
{
    double sum = 0;
    for (const JobEventPtr &event : events) {
        if (event->jobEventPaid() == state)
            sum += event->jobEventEarnings();
    }
    return sum;
}
} // namespace

double Project::invoicedRetainerTotal() const
{
    return earningsWithPaidState(m_retainerJobEvents, JobEventGroup::Invoiced);
}

double Project::unInvoicedRetainerTotal() const
{
    return earningsWithPaidState(m_retainerJobEvents, JobEventGroup::Unbilled);
}

double Project::totalOfInvoicedJobEvents() const
{
    return earningsWithPaidState(m_jobEvents, JobEventGroup::Invoiced);
}

double Project::totalOfPaidJobEvents() const
{
    return earningsWithPaidState(m_jobEvents, JobEventGroup::Paid);
}

// Retainers of -500 against 300 of invoiced and paid events give -200; against 600 the sum is 100,
// above zero, and the answer is 0.
double Project::retainerBalance() const
{
    double retainers = 0;
    for (const JobEventPtr &event : m_retainerJobEvents)
        retainers += event->jobEventEarnings();
    // Without this, a project whose retainers sum to 0 would answer a negative total of its
    // invoiced and paid events.
    if (retainers == 0)
        return 0;
    const double total = (totalOfInvoicedJobEvents() + totalOfPaidJobEvents()) + retainers;
    return total <= 0 ? total : 0;
}

double Project::earningsFromTaxes1() const
{
    double sum = 0;
    for (const JobEventPtr &event : m_jobEvents)
        sum += event->earningsFromTaxes1();
    return sum;
}

double Project::earningsFromTaxes2() const
{
    double sum = 0;
    for (const JobEventPtr &event : m_jobEvents)
        sum += event->earningsFromTaxes2();
    return sum;
}

// Time and quantity

int Project::hours() const
{
    // Each event's hours are cut to a whole number before adding. The sum is cached without
    // carrying: minutes of 50 and 40 stay 90 in minutes() and add no hour here.
    int sum = 0;
    for (const JobEventPtr &event : m_estimateSelected ? m_estimateJobEvents : m_jobEvents)
        sum += int(event->hours());
    m_hours = sum;
    return sum;
}

int Project::minutes() const
{
    int sum = 0;
    for (const JobEventPtr &event : m_estimateSelected ? m_estimateJobEvents : m_jobEvents)
        sum += int(event->minutes());
    m_minutes = sum;
    return sum;
}

// Carries with the hours held at the time of the call, so m_hours must already be set when this
// runs.
void Project::setMinutes(int minutes)
{
    m_minutes = minutes;
    carryMinutes(m_hours, m_minutes);
}

float Project::quantity() const
{
    float sum = 0;
    for (const JobEventPtr &event : m_estimateSelected ? m_estimateJobEvents : m_jobEvents)
        sum += event->quantity();
    m_quantity = sum;
    return sum;
}

QString Project::projectTime() const
{
    // Called for the members they cache, not for their results: carriedTime() reads m_quantity,
    // m_hours and m_minutes.
    quantity();
    hours();
    minutes();
    return carriedTime();
}

// Needs the three cached sums to be fresh. It carries in the members themselves, so afterwards
// they can differ from what hours() and minutes() returned. The quantity is put in front only when
// above zero.
QString Project::carriedTime() const
{
    carryMinutes(m_hours, m_minutes);
    m_projectTime = m_quantity > 0 ? localizedQuantityPrefix(m_quantity) + durationText(m_hours, m_minutes) : durationText(m_hours, m_minutes);
    return m_projectTime;
}

namespace {

// Runs read on every event of the list, on several threads for a large one; each event is
// read by one thread only, which writes nothing but the event's own cached values, and
// rounds in its own hold of the rounding locale.
template<typename Read>
void readEvents(const QList<JobEventPtr> &events, const Read &read)
{
    const qsizetype slices = EventThreads::slicesFor(events.size());
    const auto readSlice = [&events, &read, slices](qsizetype slice) {
        const RoundingLocale locale;
        // Neighbouring slices share a bound, so no event is skipped or read twice: 10 events in 3
        // slices split at 0, 3, 6 and 10.
        const qsizetype to = events.size() * (slice + 1) / slices;
        for (qsizetype i = events.size() * slice / slices; i < to; ++i)
            read(*events.at(i), i);
    };
    // With fewer than two slices, or when run() answers false, the calling thread reads every
    // slice itself.
    if (slices < 2 || !EventThreads::run(slices, readSlice)) {
        for (qsizetype slice = 0; slice < slices; ++slice)
            readSlice(slice);
    }
}

} // namespace

Project::Totals Project::totals() const
{
    // What each event gives: the getters' reads in their order, the balance's before the
    // earnings', as projectBalance() and then projectEarnings() leave the event's cached
    // earnings.
    struct Read
    {
        int paid = 0;
        // 1 or -1 for the side of the balance the event belongs to, 0 when it takes no part.
        int side = 0;
        double unbilled = 0;
        double billed = 0;
        int hours = 0;
        int minutes = 0;
        float quantity = 0;
    };
    const auto readTime = [](const JobEventGroup &event, Read &read) {
        read.hours = int(event.hours());
        read.minutes = int(event.minutes());
        read.quantity = event.quantity();
    };
    // Sized in full beforehand, so each thread writes only its own events' elements and the vector
    // never moves under them.
    std::vector<Read> reads(size_t(m_jobEvents.size()));
    readEvents(m_jobEvents, [this, &reads, &readTime](const JobEventGroup &event, qsizetype i) {
        Read &read = reads[size_t(i)];
        read.paid = event.jobEventPaid();
        if (!event.nonBillable() && read.paid == JobEventGroup::Unbilled) {
            const double earnings = event.jobEventEarnings();
            // The same choice as in projectBalance(): zero earnings leave the side at 0.
            if (earnings > 0 || earnings < 0) {
                read.side = earnings > 0 ? 1 : -1;
                read.unbilled = event.jobEventEarningsWithoutDiscountApplied();
            }
        }
        read.billed = billedEarnings(event);
        // With the estimate selected, time and quantity come from the estimate's events instead,
        // read separately below.
        if (!m_estimateSelected)
            readTime(event, read);
    });
    std::vector<Read> estimates(m_estimateSelected ? size_t(m_estimateJobEvents.size()) : 0);
    if (m_estimateSelected)
        readEvents(m_estimateJobEvents, [&estimates, &readTime](const JobEventGroup &event, qsizetype i) { readTime(event, estimates[size_t(i)]); });

    // Summed on the calling thread in list order, so floating-point rounding does not depend on
    // how the events were sliced.
    PaidStates states;
    double earned = 0;
    double positive = 0;
    double negative = 0;
    Totals totals;
    for (const Read &read : reads) {
        states.add(read.paid);
        if (read.side > 0)
            positive += read.unbilled;
        else if (read.side < 0)
            negative += read.unbilled;
        earned += read.billed;
    }
    for (const Read &read : m_estimateSelected ? estimates : reads) {
        totals.hours += read.hours;
        totals.minutes += read.minutes;
        totals.quantity += read.quantity;
    }
    m_projectInvoiced = totals.invoiced = states.invoiced();
    m_projectPaidStatus = totals.paidStatus = states.paidStatus();
    totals.earnings = discountedProjectEarnings(earned);
    totals.balance = discountedProjectBalance(positive, negative);
    // Must be stored before carriedTime(), which reads them. The hours and minutes in the result
    // stay uncarried, as their getters return them; only the time text is carried.
    m_quantity = totals.quantity;
    m_hours = totals.hours;
    m_minutes = totals.minutes;
    totals.time = carriedTime();
    return totals;
}
