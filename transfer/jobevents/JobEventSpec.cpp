/*
 * Works out what one leaf job event earns and carries its tax fields through copying, keyed
 * archives, packed values and dictionaries, with the group class handling its own part first.
 * Amounts flow one way: baseAmount feeds markedUpAndDiscounted, jobEventEarnings stores that
 * result, and the tax methods build on it, so a kind that overrides baseAmount changes every later
 * figure. The setters assign no member here; they hand the new value to sendEdit.
 */
#include "transfer/jobevents/JobEventSpec.h"

#include "foundation/dates/DurationText.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {
const QString TimerImage = u"TimerForTable"_s;
const QString OtherUsersTimerImage = u"timer_for_other_user"_s;
} // namespace

JobEventSpec::JobEventSpec()
{
    // The Bare constructor skips this assignment, so a copy being decoded does not start out as a
    // timed event.
    m_jobEventType = TimedType;
}

void JobEventSpec::setValuesFromJobEvent(const JobEventGroup &event)
{
    JobEventGroupSpec::setValuesFromJobEvent(event);
    m_tax1 = event.tax1();
    m_tax2 = event.tax2();
    m_taxable = event.taxable();
}

QString JobEventSpec::archiveClassName() const
{
    return u"JobEventSpec"_s;
}

void JobEventSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEventGroupSpec::encodeWithCoder(coder);
    coder.encodeDouble(m_tax1, K::Tax1);
    coder.encodeDouble(m_tax2, K::Tax2);
    coder.encodeInt(m_taxable, K::Taxable);
}

bool JobEventSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JobEventGroupSpec::initWithCoder(coder))
        return false;
    m_tax1 = coder.decodeFloat(K::Tax1);
    m_tax2 = coder.decodeFloat(K::Tax2);
    // Clamping comes before the narrowing: an archived -1 becomes 0, where a plain cast to uint
    // would give 4294967295.
    m_taxable = uint(std::clamp<qint64>(coder.decodeInt(K::Taxable), 0, UINT_MAX));
    return !coder.hasError();
}

void JobEventSpec::writePackedFields(PackedWriter &out, const QSet<QString> &hidden) const
{
    JobEventGroupSpec::writePackedFields(out, hidden);
    // These values go out without keys, so readPackedFields must take them in this same order,
    // after the group's fields.
    out.real(m_tax1);
    out.real(m_tax2);
    out.count(m_taxable);
}

void JobEventSpec::readPackedFields(PackedReader &in)
{
    JobEventGroupSpec::readPackedFields(in);
    m_tax1 = in.single();
    m_tax2 = in.single();
    m_taxable = uint(std::min<quint64>(in.count(0), UINT_MAX));
}

QVariantMap JobEventSpec::dictionary() const
{
    QVariantMap d = JobEventGroupSpec::dictionary();
    d.insert(K::Tax1, m_tax1);
    d.insert(K::Tax2, m_tax2);
    d.insert(K::Taxable, qint64(m_taxable));
    return d;
}

QString JobEventSpec::timerImage() const
{
    if (!m_timerRunning)
        return {};
    return InterfaceHooks::current().timerRegistryKnowsJobEvent(m_uniqueIdentifier) ? TimerImage : OtherUsersTimerImage;
}

QString JobEventSpec::jobEventTime() const
{
    // A leaf of no known kind shows its hours and minutes.
    m_jobEventTime = durationText(int(m_hours), int(m_minutes));
    return m_jobEventTime;
}

double JobEventSpec::baseAmount() const
{
    // Two hours and 30 minutes at a rate of 40 give 80 + 20 = 100. The minutes are converted to
    // double, so the division by 60 keeps its fraction.
    return m_jobEventRate * double(m_hours) + m_jobEventRate * double(m_minutes) / 60;
}

double JobEventSpec::markedUpAndDiscounted() const
{
    // The discount is taken from the marked-up amount: 100 with 20 percent markup is 120, and 10
    // percent off leaves 108. Rounding waits until the end so that no step works on a rounded
    // figure.
    double earnings = baseAmount();
    if (markupApplies())
        earnings = earnings + earnings * m_markupRate / 100;
    if (discounted() == 1)
        earnings = earnings - earnings * double(m_discountRate) / 100;
    return roundCurrency(earnings);
}

double JobEventSpec::jobEventEarnings() const
{
    m_jobEventEarnings = markedUpAndDiscounted();
    return m_jobEventEarnings;
}

double JobEventSpec::jobEventEarningsWithoutDiscountApplied() const
{
    const double base = baseAmount();
    return roundCurrency(markupApplies() ? base + base * m_markupRate / 100 : base);
}

double JobEventSpec::markupAmount() const
{
    return markupApplies() ? roundCurrency(baseAmount() * m_markupRate / 100) : 0;
}

double JobEventSpec::earningsFromTaxes1() const
{
    // Only the value 1 counts as taxable; any other number yields no tax.
    return m_taxable == 1 ? roundCurrency(double(m_tax1) / 100 * jobEventEarnings()) : 0;
}

double JobEventSpec::earningsFromTaxes2() const
{
    if (m_taxable != 1)
        return 0;
    const double earnings = jobEventEarnings();
    if (compoundTaxes()) {
        // The second tax is charged on earnings plus the first tax, here left unrounded. With
        // earnings 108 and rates 5 and 10, base is 113.40, the total 124.74 and the result 11.34.
        // The outer rounding clears the fraction that subtracting an unrounded base can leave.
        const double base = earnings + double(m_tax1) / 100 * earnings;
        return roundCurrency(roundCurrency(base + double(m_tax2) * base / 100) - base);
    }
    return roundCurrency(double(m_tax2) / 100 * earnings);
}

double JobEventSpec::earningsFromCompoundedTaxes2() const
{
    // Compounds whatever compoundTaxes() says, and starts from the rounded first tax, unlike
    // earningsFromTaxes2.
    return m_taxable == 1 ? roundCurrency(double(m_tax2) / 100 * (jobEventEarnings() + earningsFromTaxes1())) : 0;
}

double JobEventSpec::jobEventEarningsPlusTax() const
{
    return roundCurrency(jobEventEarnings() + earningsFromTaxes1() + earningsFromTaxes2());
}

// ---- Edits sent to the data service

void JobEventSpec::setMarkupRate(double rate)
{
    sendEdit(float(rate), u"markupRate"_s, true, false);
}

void JobEventSpec::setTax1(float rate)
{
    sendEdit(rate, u"tax1"_s, true, false);
}

void JobEventSpec::setTax2(float rate)
{
    sendEdit(rate, u"tax2"_s, true, false);
}

void JobEventSpec::setMarkup(uint markup)
{
    // The hook runs before sendEdit, so whatever it commits goes ahead of this change.
    InterfaceHooks::current().commitSelectedJobEventEditing();
    sendEdit(markup != 0, u"markup"_s, true, false);
}

void JobEventSpec::setTaxable(uint taxable)
{
    InterfaceHooks::current().commitSelectedJobEventEditing();
    sendEdit(taxable != 0, u"taxable"_s, true, false);
}

void JobEventSpec::setJobEventRate(double rate)
{
    sendEdit(rate, K::JobEventRate, true, false);
}

void JobEventSpec::setTime(const QString &time)
{
    const QString text = time.isEmpty() ? u"0:00:00"_s : time;
    // The lookup gives null when the registry has no running timer for this identifier; then the
    // edit is only sent.
    if (const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(m_uniqueIdentifier))
        running->setJobEventTime(text);
    sendEdit(text, K::JobEventTime, true, false);
}
