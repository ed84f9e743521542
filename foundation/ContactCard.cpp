#include "foundation/ContactCard.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFirstLastFormat = u"%1 %2"_s;

int compareIgnoringCase(const QString &left, const QString &right)
{
    const int order = QString::compare(left, right, Qt::CaseInsensitive);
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
