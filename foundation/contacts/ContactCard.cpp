/*
 * Works out derived texts and orderings from the plain fields of a card: its display name, three
 * orderings that ignore case, its primary phone, e-mail and address, and an address laid out as
 * lines. Nothing here changes a card or remembers a result; each answer is computed afresh from
 * the fields. Empty texts count as absent, so fallbacks step over them and joins leave no blank
 * lines or stray separators.
 */
#include "foundation/contacts/ContactCard.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFirstLastFormat = u"%1 %2"_s;

int compareIgnoringCase(const QString &left, const QString &right)
{
    const int order = QString::compare(left, right, Qt::CaseInsensitive);
    // QString::compare promises only the sign of its result, so it is narrowed here to the -1, 0
    // or 1 that the orderings answer.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

const QString &firstPresent(const QString &preferred, const QString &fallback)
{
    return preferred.isEmpty() ? fallback : preferred;
}

} // namespace

QString ContactCard::zyrmFormattedCompanyFirstLastName() const
{
    if (showAsCompany && !organization.isEmpty())
        return organization;
    if (!firstName.isEmpty() && !lastName.isEmpty())
        return kFirstLastFormat.arg(firstName, lastName);
    if (!firstName.isEmpty())
        return firstName;
    if (!lastName.isEmpty())
        return lastName;
    return organization;
}

int ContactCard::compareCompanyAndLastName(const ContactCard &other) const
{
    return compareIgnoringCase(firstPresent(organization, lastName), firstPresent(other.organization, other.lastName));
}

int ContactCard::compareLastName(const ContactCard &other) const
{
    return compareIgnoringCase(firstPresent(lastName, organization), firstPresent(other.lastName, other.organization));
}

int ContactCard::compareCompanyName(const ContactCard &other) const
{
    return compareIgnoringCase(organization, other.organization);
}

namespace {

template<class T>
const T *primaryOf(const QList<T> &values, int index)
{
    if (values.isEmpty())
        return nullptr;
    // An index of 5 in a list of two picks the first value. The pointer refers into the caller's
    // list and holds only while that list is unchanged.
    return &values.at(index >= 0 && index < values.size() ? index : 0);
}

QString joinPresent(const QStringList &parts, const QString &separator)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(separator);
}

} // namespace

QString ContactCard::primaryPhone() const
{
    const LabeledValue *value = primaryOf(phones, primaryPhoneIndex);
    return value ? value->value : QString();
}

QString ContactCard::primaryEmail() const
{
    const LabeledValue *value = primaryOf(emails, primaryEmailIndex);
    return value ? value->value : QString();
}

std::optional<ContactCard::Address> ContactCard::primaryAddress() const
{
    const Address *address = primaryOf(addresses, primaryAddressIndex);
    return address ? std::optional<Address>(*address) : std::nullopt;
}

QString ContactCard::formattedAddress(const Address &address)
{
    // Countries that write the state and postal code after the town; lines of their
    // own in the British manner; everything else with a known code puts the code first.
    static const QStringList townFirst{u"us"_s, u"ca"_s, u"au"_s};
    static const QStringList separateLines{u"gb"_s, u"ie"_s};
    const QString code = address.countryCode.toLower();
    QStringList lines{address.street};
    // An address without a country code comes here too. "Springfield", "IL" and "62701" give
    // "Springfield, IL 62701"; without state and postal code the line is just "Springfield".
    if (code.isEmpty() || townFirst.contains(code)) {
        const QString stateAndZip = joinPresent({address.state, address.zip}, u" "_s);
        lines.append(joinPresent({address.city, stateAndZip}, u", "_s));
    } else if (separateLines.contains(code)) {
        lines += QStringList{address.city, address.state, address.zip};
    } else {
        // With the code "de", "10115" and "Berlin" give "10115 Berlin".
        lines.append(joinPresent({address.zip, address.city, address.state}, u" "_s));
    }
    lines.append(address.country);
    return joinPresent(lines, u"\n"_s);
}
