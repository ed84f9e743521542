/*
 * Works out a leaf event's money from its own rate, time, markup and tax fields, where the base
 * class would sum children, and carries the three tax fields through each stored form. The tax and
 * balance methods start from jobEventEarnings(), not from the undiscounted figure computed here.
 * Loading, archiving and listing fields run the base class's part first and then handle the tax
 * keys.
 */
#include "model/jobevents/JobEvent.h"

#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RoundingLocale.h"
#include "model/jobevents/SavedJobEvents.h"
#include "model/store/StoredDictionary.h"

#include <QLocale>

#include <algorithm>
#include <climits>

namespace K = JobEventKeys;

double JobEvent::roundCurrency(double value)
{
    if (const QLocale *held = RoundingLocale::held())
        return zyrfRoundCurrencyValue(value, *held);
    return zyrfRoundCurrencyValue(value, QLocale());
}

QString JobEvent::jobEventTypeImage() const
{
    return K::TimedImage;
}

double JobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    const double rate = m_jobEventRate;
    // A rate of 60 for 1 h 30 min gives 60 * 30 / 60 + 60 * 1 = 90.
    double earnings = rate * double(m_minutes) / 60 + rate * double(m_hours);
    m_jobEventEarnings = earnings;
    earnings = roundCurrency(earnings);
    // Markup counts only when the flag is exactly 1: 90 at a markup rate of 10 becomes 90 + 10 *
    // 90 / 100 = 99.
    if (m_markup == 1)
        earnings = earnings + double(m_markupRate) * earnings / 100;
    earnings = roundCurrency(earnings);
    // jobEventEarningsString() formats this field, so it has to hold the final figure.
    m_jobEventEarnings = earnings;
    return earnings;
}

double JobEvent::earningsFromTaxes1() const
{
    return roundCurrency(m_taxable == 1 ? double(m_tax1) * jobEventEarnings() / 100 : 0);
}

double JobEvent::earningsFromTaxes2() const
{
    return roundCurrency(m_taxable == 1 ? double(m_tax2) * jobEventEarnings() / 100 : 0);
}

double JobEvent::earningsFromCompoundedTaxes2() const
{
    // The second tax is charged on the first as well: 100 earned at rates 5 and 10 gives 10 / 100
    // * (100 + 5) = 10.5.
    return roundCurrency(m_taxable == 1 ? double(m_tax2) / 100 * (jobEventEarnings() + earningsFromTaxes1()) : 0);
}

double JobEvent::jobEventBalance() const
{
    return m_jobEventPaid == Paid ? 0 : jobEventEarnings();
}

void JobEvent::storedOwnFields(StoredFields &values) const
{
    JobEventGroup::storedOwnFields(values);
    values.emplace_back(K::Tax1, double(m_tax1));
    values.emplace_back(K::Tax2, double(m_tax2));
    values.emplace_back(K::Taxable, qint64(m_taxable));
}

void JobEvent::storedOwnState(StoredState &state) const
{
    JobEventGroup::storedOwnState(state);
    state.add(double(m_tax1));
    state.add(double(m_tax2));
    state.add(qint64(m_taxable));
}

bool JobEvent::readsLeafValue(const QString &key) const
{
    // Keys claimed here are not set aside by the base loader, so each one must be read in
    // loadWithDictionary().
    return key == K::Tax1 || key == K::Tax2 || key == K::Taxable;
}

void JobEvent::loadWithDictionary(const QVariantMap &dictionary)
{
    JobEventGroup::loadWithDictionary(dictionary);
    const StoredDictionary stored(dictionary, "JobEvent", StoredDictionary::Listed);
    m_loading = true;
    if (stored.contains(K::Tax1))
        setTax1(stored.single(K::Tax1));
    if (stored.contains(K::Tax2))
        setTax2(stored.single(K::Tax2));
    // Clamped before the cast, so a stored -1 becomes 0 and does not wrap to a huge value.
    setTaxable(uint(std::clamp<qint64>(stored.integer(K::Taxable), 0, UINT_MAX)));
    m_loading = false;
}

void JobEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEventGroup::encodeWithCoder(coder);
    coder.encodeDouble(m_tax1, K::Tax1);
    coder.encodeDouble(m_tax2, K::Tax2);
    coder.encodeInt(m_taxable, K::Taxable);
}

bool JobEvent::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JobEventGroup::initWithCoder(coder))
        return false;
    setTax1(coder.decodeFloat(K::Tax1));
    setTax2(coder.decodeFloat(K::Tax2));
    setTaxable(uint(std::clamp<qint64>(coder.decodeInt(K::Taxable), 0, UINT_MAX)));
    // Asked again because the base class checked before the tax fields were decoded.
    return !coder.hasError();
}
