/*
 * Builds the copy of a client that travels with a check-out, first its address data and then its
 * projects one by one, and names the classes its archive needs for writing and reading.
 */
#include "network/checkout/CheckoutClient.h"

#include "foundation/objects/DataManager.h"
#include "network/checkout/CheckoutProject.h"

using namespace Qt::StringLiterals;

const QString CheckoutClient::ArchiveClassName = u"CheckoutClient"_s;

std::shared_ptr<CheckoutClient> CheckoutClient::initWithClient(const Client &client)
{
    auto copy = std::make_shared<CheckoutClient>();
    copy->setUniqueIdentifier(client.uniqueIdentifier());
    copy->setFirstName(client.firstName());
    copy->setLastName(client.lastName());
    copy->setClientCompany(client.clientCompany());
    copy->setPhone(client.phone());
    copy->setEmail(client.email());
    copy->setState(client.state());
    copy->setStreet(client.street());
    copy->setCity(client.city());
    copy->setZipCode(client.zipCode());
    copy->setCountry(client.country());
    return copy;
}

void CheckoutClient::insertInProjects(const std::shared_ptr<CheckoutProject> &project, qsizetype index)
{
    // The guard must live until the base class has adopted the project, so it is a named object
    // and not a temporary.
    const DataManager::ClosedToAdditions closed;
    Client::insertInProjects(project, index);
}

void CheckoutClient::registerArchiveClasses()
{
    Client::registerArchiveClasses();
    CheckoutProject::registerArchiveClass();
    // Both writing and reading a check-out call this method, so a class already known is not
    // registered again.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<CheckoutClient>(ArchiveClassName, {Client::ArchiveClassName, u"NSObject"_s});
}

QStringList CheckoutClient::archiveClassNames()
{
    return Client::archiveClassNames() + QStringList{ArchiveClassName, CheckoutProject::ArchiveClassName};
}
