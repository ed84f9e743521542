/*
 * Every function here reaches the address book through book(), so the client-id property is
 * registered before a group is looked up or a card is written.
 */
#include "model/clients/ClientAddressBook.h"

namespace ClientAddressBook {

AddressBook &book()
{
    AddressBook &shared = AddressBook::sharedAddressBook();
    if (!shared.personProperties().contains(ClientIdProperty))
        shared.registerPersonProperty(ClientIdProperty);
    return shared;
}

std::optional<ContactGroup> clientsGroup()
{
    const QList<ContactGroup> groups = book().groupsNamed(GroupName);
    if (groups.isEmpty())
        return std::nullopt;
    return groups.first();
}

bool setClientId(const QString &personIdentifier, const QString &clientIdentifier)
{
    std::optional<ContactCard> person = book().personForUniqueId(personIdentifier);
    if (!person)
        return false;
    // value() gives an empty string for a missing property too, so contains() is needed to tell an
    // unset property from one stored empty.
    if (person->customFields.value(ClientIdProperty) == clientIdentifier && person->customFields.contains(ClientIdProperty))
        return true;
    person->customFields.insert(ClientIdProperty, clientIdentifier);
    return book().updatePerson(*person);
}

} // namespace ClientAddressBook
