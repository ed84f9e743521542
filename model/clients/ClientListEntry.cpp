#include "model/clients/ClientListEntry.h"

using namespace Qt::StringLiterals;

ClientListEntry::~ClientListEntry() = default;

ClientListEntry::Comparison ClientListEntry::comparisonNamed(const QString &name)
{
    // Groups answer the same values as clients, so one table orders both.
    static const auto table = Ordering::Table<ClientListEntry>()
                                  .add(u"clientName"_s, &ClientListEntry::clientName, Ordering::compareTexts)
                                  // The picture column orders by name, minding case.
                                  .add(u"clientImage"_s, &ClientListEntry::clientName, Ordering::compareTextsMindingCase)
                                  .add(u"clientAvailable"_s, &ClientListEntry::clientAvailable, Ordering::natural)
                                  .add(u"clientStatusImage"_s, &ClientListEntry::clientStatus, Ordering::natural);
    return table.named(name);
}
