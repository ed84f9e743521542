#include "model/ClientListEntry.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

int ordering(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int compareNames(const ClientListEntry &left, const ClientListEntry &right, Qt::CaseSensitivity sensitivity)
{
    return ordering(QString::compare(left.clientName(), right.clientName(), sensitivity));
}

int compareNumbers(int left, int right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace

ClientListEntry::~ClientListEntry() = default;

int ClientListEntry::clientNameAscending(const ClientListEntry &other) const
{
    return compareNames(other, *this, Qt::CaseInsensitive);
}

int ClientListEntry::clientNameDescending(const ClientListEntry &other) const
{
    return compareNames(*this, other, Qt::CaseInsensitive);
}

int ClientListEntry::clientImageAscending(const ClientListEntry &other) const
{
    return compareNames(other, *this, Qt::CaseSensitive);
}

int ClientListEntry::clientImageDescending(const ClientListEntry &other) const
{
    return compareNames(*this, other, Qt::CaseSensitive);
}

int ClientListEntry::clientAvailableAscending(const ClientListEntry &other) const
{
    return compareNumbers(other.clientAvailable(), clientAvailable());
}

int ClientListEntry::clientAvailableDescending(const ClientListEntry &other) const
{
    return compareNumbers(clientAvailable(), other.clientAvailable());
}

int ClientListEntry::clientStatusImageAscending(const ClientListEntry &other) const
{
    return compareNumbers(other.clientStatus(), clientStatus());
}

int ClientListEntry::clientStatusImageDescending(const ClientListEntry &other) const
{
    return compareNumbers(clientStatus(), other.clientStatus());
}

ClientListEntry::Comparison ClientListEntry::comparisonNamed(const QString &name)
{
    static const QHash<QString, Comparison> comparisons{
        {u"clientNameAscending:"_s, &ClientListEntry::clientNameAscending},
        {u"clientNameDescending:"_s, &ClientListEntry::clientNameDescending},
        {u"clientImageAscending:"_s, &ClientListEntry::clientImageAscending},
        {u"clientImageDescending:"_s, &ClientListEntry::clientImageDescending},
        {u"clientAvailableAscending:"_s, &ClientListEntry::clientAvailableAscending},
        {u"clientAvailableDescending:"_s, &ClientListEntry::clientAvailableDescending},
        {u"clientStatusImageAscending:"_s, &ClientListEntry::clientStatusImageAscending},
        {u"clientStatusImageDescending:"_s, &ClientListEntry::clientStatusImageDescending},
    };
    return comparisons.value(name, nullptr);
}
