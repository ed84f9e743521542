/*
 * Carries the hooks' calls over to the data service. Each method asks m_gateway for a gateway,
 * makes one call on it and lets it go, so a connection replaced between two hook calls is picked
 * up by the second. Most methods pass arguments and result through unchanged. Two do more:
 * clientSpecForId() goes to the gateway's server with the client id, and
 * addressBookClientForClientId() turns the service's vCard into a contact.
 */
#include "network/client/NetConnectionHooks.h"

#include "foundation/contacts/ContactVCard.h"
#include "model/clients/ClientAddressBook.h"
#include "network/NetLogging.h"

// The function is only stored, not called, so no connection has to exist yet. It must not be
// empty: calling an empty std::function throws std::bad_function_call at the first hook.
NetConnectionHooks::NetConnectionHooks(std::function<NetClientGateway()> gateway)
    : m_gateway(std::move(gateway))
{
}

QByteArray NetConnectionHooks::jobEventsForProjectWithId(const QString &projectIdentifier) const
{
    // The bytes go back as they came; nothing here unpacks or checks them.
    return m_gateway().jobEventsForProjectWithId(projectIdentifier);
}

QByteArray NetConnectionHooks::workJobEventsForProject(const QString &projectIdentifier) const
{
    return m_gateway().workJobEventsForProject(projectIdentifier);
}

QByteArray NetConnectionHooks::retainerJobEventsForProjectWithId(const QString &projectIdentifier) const
{
    return m_gateway().retainerJobEventsForProjectWithId(projectIdentifier);
}

void NetConnectionHooks::startTimerOnClientWithId(const QString &clientIdentifier) const
{
    m_gateway().startTimerOnClientWithId(clientIdentifier);
}

QByteArray NetConnectionHooks::projectsForClient(const QString &clientIdentifier) const
{
    return m_gateway().projectsForClient(clientIdentifier);
}

QByteArray NetConnectionHooks::clientSpecForId(const QString &clientIdentifier) const
{
    // Held in a local so that the server and the client id come from the same gateway; asking
    // m_gateway twice could mix two connections.
    const NetClientGateway gateway = m_gateway();
    // A reply without a value becomes an empty array, so the caller cannot tell a failed call from
    // an empty answer.
    return gateway.server().clientSpecForId(clientIdentifier, gateway.clientId()).valueOr({});
}

std::optional<ContactCard> NetConnectionHooks::addressBookClientForClientId(const QString &clientIdentifier) const
{
    const QByteArray data = m_gateway().addressBookClientForClientId(clientIdentifier);
    // No data means no card and is not worth a warning, unlike data that does not parse.
    if (data.isEmpty())
        return std::nullopt;
    QString error;
    const std::optional<QList<VCard>> cards = VCard::parse(data, &error);
    // The order matters: first() may only be called once the list is known to exist and to hold a
    // card. A group card is refused as well, since a person is wanted; in that case the error text
    // may be empty.
    if (!cards || cards->isEmpty() || ContactVCard::isGroup(cards->first())) {
        qCWarning(lcNetClient).noquote() << "client: the service's card of client" << clientIdentifier << "did not read:" << error;
        return std::nullopt;
    }
    // Only the first card counts; if the service sends three, the other two are ignored.
    return ContactVCard::person(cards->first(), {ClientAddressBook::ClientIdProperty});
}

void NetConnectionHooks::toDoWithIdTakeValue(const QString &toDoIdentifier, const QVariant &value, const QString &key, const QString &projectIdentifier) const
{
    m_gateway().toDoWithId(toDoIdentifier, value, key, projectIdentifier);
}

bool NetConnectionHooks::canChangeTimerForEventWithId(const QString &jobEventIdentifier, const QString &projectIdentifier, bool force) const
{
    // The force flag is handed on as it is; the decision is the gateway's.
    return m_gateway().canChangeTimerForEventWithId(jobEventIdentifier, projectIdentifier, force);
}

void NetConnectionHooks::startTimeOnJobEventWithId(const QString &jobEventIdentifier, const QString &projectIdentifier) const
{
    m_gateway().startTimeOnJobEventWithId(jobEventIdentifier, projectIdentifier);
}

bool NetConnectionHooks::updateTimeForJobEventsOnServer(const QByteArray &archivedJobEvents) const
{
    return m_gateway().updateTimeForJobEventsOnServer(archivedJobEvents);
}

void NetConnectionHooks::jobEventWithIdTakeValue(const QString &jobEventIdentifier, const QString &parentIdentifier, const QString &projectIdentifier,
                                                 const QVariant &value, const QString &key) const
{
    // The three identifiers are all strings, so swapping two of them still compiles: keep event,
    // parent, project.
    m_gateway().jobEventWithId(jobEventIdentifier, parentIdentifier, projectIdentifier, value, key);
}

void NetConnectionHooks::replaceJobEventOnServerWithId(const QString &jobEventIdentifier, int type, const QVariantMap &dictionary,
                                                       const QString &parentIdentifier, const QString &projectIdentifier) const
{
    m_gateway().replaceJobEventOnServerWithId(jobEventIdentifier, type, dictionary, parentIdentifier, projectIdentifier);
}

void NetConnectionHooks::insertJobEventOnServer(const QByteArray &archivedJobEvent, const QString &parentIdentifier, qsizetype index,
                                                const QString &projectIdentifier) const
{
    m_gateway().insertJobEventOnServer(archivedJobEvent, parentIdentifier, index, projectIdentifier);
}

void NetConnectionHooks::removeJobEventWithIdOnServer(const QString &jobEventIdentifier, qsizetype index, const QString &parentIdentifier,
                                                      const QString &projectIdentifier) const
{
    // Here the index comes before the parent, while insertJobEventOnServer() takes the parent
    // first.
    m_gateway().removeJobEventWithIdOnServer(jobEventIdentifier, index, parentIdentifier, projectIdentifier);
}

bool NetConnectionHooks::projectWithIdTakeValue(const QString &projectIdentifier, const QString &clientIdentifier, const QVariant &value,
                                                const QString &key) const
{
    return m_gateway().projectWithId(projectIdentifier, clientIdentifier, value, key);
}

bool NetConnectionHooks::accountActivityWithId(const QString &activityIdentifier, const QVariant &value, const QString &key,
                                               const QString &clientIdentifier) const
{
    // The client identifier comes last here, but second in projectWithId(). Key and client are
    // both strings, so the compiler does not catch a swap.
    return m_gateway().accountActivityWithId(activityIdentifier, value, key, clientIdentifier);
}
