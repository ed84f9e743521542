/*
 * Answers the application's D-Bus properties by asking the program's shared controllers at each
 * call, and keeps no state of its own beyond the script object. Clients, templates and job events
 * cross the bus as object paths that the scripting service makes from identifiers, with
 * ScriptPath::None for no selection; the setters turn a path back into an identifier and look it
 * up. Errors are reported through the script object, after which the method returns without a
 * change. Property changes go out through announce, either from the controllers' signals or
 * directly from the methods that made the change.
 */
#include "scripting/ApplicationAdaptor.h"

#include "documents/widgets/TemplatesWindowController.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListController.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptPath.h"
#include "scripting/ScriptingService.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/clients/ClientSpec.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QString ApplicationAdaptor::UniqueID = u"JuvoApplicationID143"_s;
const QString ApplicationAdaptor::Interface = u"com.zyrsoftware.Juvo.Application"_s;

ApplicationAdaptor::ApplicationAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
    // A controller that does not exist yet is skipped and not tried again, so its selection is
    // announced only if it was there before the adaptor. Passing this as context ends the
    // connections with the adaptor.
    if (ClientListController *clients = ClientListController::sharedInstance()) {
        connect(clients, &ClientListController::currentClientsChanged, this, [this] { announce(u"SelectedClient"_s, QVariant::fromValue(selectedClient())); });
    }
    if (JobEventListController *jobEvents = JobEventListController::sharedInstance()) {
        connect(jobEvents, &JobEventListController::selectedJobEventChanged, this,
                [this] { announce(u"SelectedJobEvent"_s, QVariant::fromValue(selectedJobEvent())); });
    }
}

QList<QDBusObjectPath> ApplicationAdaptor::clients() const
{
    const ClientListController *list = ClientListController::sharedInstance();
    if (!list)
        return {};
    QStringList identifiers;
    for (const auto &client : list->nonGroupClients())
        identifiers.append(client->uniqueIdentifier());
    return m_object.service().paths(ScriptingService::Kind::Client, identifiers);
}

QDBusObjectPath ApplicationAdaptor::selectedClient() const
{
    const ClientListController *list = ClientListController::sharedInstance();
    const auto client = list ? std::dynamic_pointer_cast<ClientSpec>(list->selectedClient()) : nullptr;
    // The entry for all clients and the client groups are reported as no selection, in keeping
    // with clients(), which lists no groups.
    if (!client || client->isAllClient() || client->isClientGroup())
        return QDBusObjectPath(ScriptPath::None);
    return m_object.service().path(ScriptingService::Kind::Client, client->uniqueIdentifier());
}

void ApplicationAdaptor::setSelectedClient(const QDBusObjectPath &client)
{
    ClientListController *list = ClientListController::sharedInstance();
    const QString identifier = ScriptingService::identifierOf(ScriptingService::Kind::Client, client);
    // Two failures are kept apart: a path that names no known client is invalid, while a known
    // client that the list cannot select is refused below. Nothing is announced here; that is left
    // to the connection made in the constructor.
    if (identifier.isEmpty() || !ClientListController::clientSpecForId(identifier)) {
        m_object.invalid(u"%1 is no client of the client list"_s.arg(client.path()));
        return;
    }
    if (!list || !list->selectClientWithIdentifier(identifier))
        m_object.refuse(u"the client list does not show the client %1"_s.arg(identifier));
}

QList<QDBusObjectPath> ApplicationAdaptor::templates() const
{
    const auto templates = NetClientController::sharedInstance().gateway().templates();
    // No result means the service gave no answer and is an error; an empty list is a valid answer
    // and returns no paths.
    if (!templates) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    QStringList identifiers;
    for (const auto &each : *templates)
        identifiers.append(each->uniqueIdentifier());
    return m_object.service().paths(ScriptingService::Kind::Template, identifiers);
}

QDBusObjectPath ApplicationAdaptor::currentTemplate() const
{
    const auto current = TemplatesWindowController::sharedTemplatesController().currentTemplate();
    return current ? m_object.service().path(ScriptingService::Kind::Template, current->uniqueIdentifier()) : QDBusObjectPath(ScriptPath::None);
}

void ApplicationAdaptor::setCurrentTemplate(const QDBusObjectPath &jobTemplate)
{
    TemplatesWindowController &library = TemplatesWindowController::sharedTemplatesController();
    std::shared_ptr<JUVTemplate> chosen;
    // The None path skips the lookup and leaves chosen null, which clears the current template.
    if (jobTemplate.path() != ScriptPath::None) {
        const QString identifier = ScriptingService::identifierOf(ScriptingService::Kind::Template, jobTemplate);
        const QList<std::shared_ptr<JUVTemplate>> templates = library.templates();
        const auto found = std::find_if(templates.cbegin(), templates.cend(), [&](const auto &each) { return each->uniqueIdentifier() == identifier; });
        // The empty identifier is tested as well, so that a path of the wrong form cannot match a
        // template whose identifier is empty. The iterator is dereferenced only after this check.
        if (identifier.isEmpty() || found == templates.cend()) {
            m_object.invalid(u"%1 is no template of the library"_s.arg(jobTemplate.path()));
            return;
        }
        chosen = *found;
    }
    // Compares the shared pointers, so choosing the same template again, or None when there is
    // none, sends no announcement.
    if (chosen == library.currentTemplate())
        return;
    library.setCurrentTemplate(chosen);
    // The value is read back from the library, so listeners get what it now holds rather than what
    // was asked for.
    announce(u"CurrentTemplate"_s, QVariant::fromValue(currentTemplate()));
}

QDBusObjectPath ApplicationAdaptor::selectedJobEvent() const
{
    const JobEventListController *list = JobEventListController::sharedInstance();
    const JobEventGroupSpecPtr event = list ? list->selectedJobEvent() : nullptr;
    if (!event)
        return QDBusObjectPath(ScriptPath::None);
    return m_object.service().path(ScriptingService::Kind::JobEvent, event->uniqueIdentifier());
}

bool ApplicationAdaptor::isMonitoringApplications() const
{
    return SubsystemEntries::shared().appMonitorWatching();
}

void ApplicationAdaptor::setIsMonitoringApplications(bool monitoring)
{
    const SubsystemEntries &entries = SubsystemEntries::shared();
    // Availability comes first, so even a request to stop fails when there is no monitor, instead
    // of passing as already done.
    if (!entries.appMonitorAvailable()) {
        m_object.fail(QDBusError::NotSupported, u"this program has no application monitor"_s);
        return;
    }
    // Asking for the state the monitor is already in succeeds without running an entry or
    // announcing anything.
    if (monitoring == entries.appMonitorWatching())
        return;
    if (!entries.run(monitoring ? SubsystemEntries::Entry::StartAppMonitor : SubsystemEntries::Entry::StopAppMonitor)) {
        m_object.fail(QDBusError::NotSupported, u"the application monitor cannot be %1"_s.arg(monitoring ? u"started"_s : u"stopped"_s));
        return;
    }
    announceMonitoring();
}

void ApplicationAdaptor::ToggleMonitorApplications()
{
    const SubsystemEntries &entries = SubsystemEntries::shared();
    // The entry is not run when the monitor is unavailable, and a run that fails gives the same
    // error. Neither case reaches the announcement.
    if (!entries.appMonitorAvailable() || !entries.run(SubsystemEntries::Entry::ToggleAppMonitor)) {
        m_object.fail(QDBusError::NotSupported, u"this program has no application monitor"_s);
        return;
    }
    announceMonitoring();
}

// Call this after the entry has run: it reads the monitor's state at that moment, so the
// announcement carries the actual state and not the requested one.
void ApplicationAdaptor::announceMonitoring() const
{
    announce(u"IsMonitoringApplications"_s, isMonitoringApplications());
}

// Sends one property at a time, under the root path and this adaptor's interface; the name must
// match the property's name on the bus for listeners to recognise it.
void ApplicationAdaptor::announce(const QString &name, const QVariant &value) const
{
    m_object.service().announce(ScriptPath::Root, Interface, {{name, value}});
}
