#pragma once

#include "foundation/contacts/AddressBook.h"

#include <QString>

#include <optional>

// The clients' side of the shared address book: the custom person property that names a
// person's client, and the group that holds the clients' people.
namespace ClientAddressBook {

inline const QString ClientIdProperty = QStringLiteral("com.razavozizir.Juvo.clientId");
inline const QString GroupName = QStringLiteral("Juvo Clients");

// The shared address book, with the client-id property registered.
AddressBook &book();

// The first group whose name is the clients group's, ignoring case.
std::optional<ContactGroup> clientsGroup();

// Sets the person's client-id property; a person that holds the value already is left
// alone, so no card is rewritten for nothing. False when the person is not in the book.
bool setClientId(const QString &personIdentifier, const QString &clientIdentifier);

} // namespace ClientAddressBook
