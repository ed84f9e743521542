/*
 * Supplies the headless bodies of the receivers, which a pane overrides with its own. None of them
 * reads its arguments or stores anything: most log the push through unreceived(), a few stay
 * silent, and those with a result answer false, null, an empty value or 0. With no state between
 * calls, order does not matter, and a query such as templates() stays empty even after
 * setTemplates().
 */
#include "network/client/NetClientReceivers.h"

#include "network/NetLogging.h"

namespace {

// Pushes that reach no pane are normal headless (the service, the tests), so only a
// debug line says where they went.
void unreceived(const char *push)
{
    // The text is the name of the push, which need not be the name of the method that logs it:
    // startTimer() reports toggleTimerOnEvent. When debug output for lcNetClient is off, the line
    // is skipped without being formatted.
    qCDebug(lcNetClient) << "client: no pane receives" << push;
}

} // namespace

void ClientListReceiver::setClients(const QList<ArchivablePtr> &)
{
    unreceived("setClients");
}

void ClientListReceiver::removeAllClients()
{
    unreceived("removeAllClients");
}

void ClientListReceiver::selectLastSelectedClients() { }

bool ClientListReceiver::clientChanged(const std::shared_ptr<ClientSpec> &)
{
    unreceived("clientChanged");
    // Nothing is held here that could match the client, so the change counts as not taken.
    return false;
}

bool ClientListReceiver::replaceClientWithId(const QString &, const ArchivablePtr &)
{
    unreceived("replaceClientWithId");
    return false;
}

void ClientListReceiver::insertInClientSpecs(const ArchivablePtr &, qint64, bool)
{
    unreceived("insertInClientSpecs");
}

void ClientListReceiver::removeInClientSpecsClientWithId(const QString &, qint64)
{
    unreceived("removeInClientSpecsClientWithId");
}

bool ClientListReceiver::openInvoiceHistoryWithInvoices(const QByteArray &, const QString &)
{
    // Logged under another name than the method's: look for setArchivedInvoices in the log.
    unreceived("setArchivedInvoices");
    return false;
}

void ProjectListReceiver::insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &, qint64, bool)
{
    unreceived("insertInProjectSpecs");
}

void ProjectListReceiver::removeInProjectSpecs(const QString &, qint64)
{
    unreceived("removeInProjectSpecs");
}

void ProjectListReceiver::projectChanged(const std::shared_ptr<ProjectSpec> &, const QString &)
{
    unreceived("projectChanged");
}

void ProjectListReceiver::updateProjectTotalsField() { }

void ProjectListReceiver::selectionDidChange() { }

void JobEventListReceiver::replaceJobEvent(const QString &, const QString &, qint64, const std::shared_ptr<JobEventGroupSpec> &)
{
    unreceived("replaceJobEvent");
}

void JobEventListReceiver::refreshCurrentProject() { }

bool JobEventListReceiver::insertInJobEvents(const std::shared_ptr<JobEventGroupSpec> &, const QString &, qint64, const QString &, bool)
{
    unreceived("insertInJobEvents");
    // False for any index or parent, since there is no list to insert into; removeInJobEvents()
    // answers likewise.
    return false;
}

bool JobEventListReceiver::removeInJobEvents(const QString &, const QString &, qint64, const QString &)
{
    unreceived("removeInJobEvents");
    return false;
}

void JobEventListReceiver::setJobEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &, const QString &)
{
    unreceived("setJobEvents");
}

void JobEventListReceiver::startTimer(const std::shared_ptr<JobEventGroupSpec> &)
{
    unreceived("toggleTimerOnEvent");
}

void ToDoListReceiver::insertInToDosFromServer(const std::shared_ptr<ProjectToDoSpec> &, qint64)
{
    unreceived("insertToDo");
}

void ToDoListReceiver::removeInToDosFromServer(const std::shared_ptr<ProjectToDoSpec> &, qint64)
{
    unreceived("removeToDo");
}

void ToDoListReceiver::replaceToDoWithIdFromServer(const QString &, const std::shared_ptr<ProjectToDoSpec> &)
{
    unreceived("replaceToDoWithId");
}

void ToDoListReceiver::setUsesServerToDoItems(bool) { }

std::shared_ptr<ProjectToDoSpec> ToDoListReceiver::projectToDoSpecWithId(const QString &) const
{
    // Null for every identifier, even one just passed to insertInToDosFromServer(), so callers
    // must check before they dereference.
    return nullptr;
}

void FileCabinetReceiver::addAssociatedFile(const std::shared_ptr<AssociatedFile> &, qint64)
{
    unreceived("insertAssociatedFile");
}

QString FileCabinetReceiver::shownProjectIdentifier() const
{
    // A null QString equals an empty one in a comparison, so no project with a non-empty
    // identifier matches it.
    return QString();
}

void FileCabinetReceiver::removeAssociatedFile(const std::shared_ptr<AssociatedFile> &, qint64)
{
    unreceived("removeAssociatedFile");
}

void FileCabinetReceiver::replaceAssociatedFileWithId(const QString &, const std::shared_ptr<AssociatedFile> &)
{
    unreceived("replaceAssociatedFileWithId");
}

void EventLogReceiver::setUserLog(const QList<std::shared_ptr<UserLogSpec>> &)
{
    unreceived("setUserLog");
}

void BillingPaneReceiver::setAccountActivities(const std::optional<QList<ArchivablePtr>> &)
{
    // An absent list and a filled one end alike here; an override has to tell them apart, as the
    // absent one empties the pane.
    unreceived("setAccountActivities");
}

void BillingPaneReceiver::addAccountActivity(const ArchivablePtr &)
{
    unreceived("insertAccountActivity");
}

QList<ArchivablePtr> BillingPaneReceiver::accountActivities() const
{
    // With a size of 0 there is no valid index to hand to
    // replaceObjectInAccountActivitiesAtIndex(), whose default body therefore has nothing to do.
    return {};
}

void BillingPaneReceiver::replaceObjectInAccountActivitiesAtIndex(qsizetype, const ArchivablePtr &) { }

void TemplateLibraryReceiver::setTemplates(const std::optional<QList<std::shared_ptr<JUVTemplate>>> &)
{
    unreceived("setTemplates");
}

void TemplateLibraryReceiver::insertObjectInTemplatesAtIndex(const std::shared_ptr<JUVTemplate> &, qsizetype)
{
    unreceived("insertTemplateWithData");
}

QList<std::shared_ptr<JUVTemplate>> TemplateLibraryReceiver::templates() const
{
    // Empty in the same way as accountActivities(): a search by the caller finds no template to
    // replace.
    return {};
}

void TemplateLibraryReceiver::replaceObjectInTemplatesAtIndex(qsizetype, const std::shared_ptr<JUVTemplate> &) { }

void PresetsReceiver::setUsesServerJobEvents(bool) { }

void PresetsReceiver::setServerCustomJobEvents(const QList<ArchivablePtr> &)
{
    unreceived("setUsesServerJobEvents");
}

// Returns at once, where an override blocks in a modal dialog. It logs a warning rather than a
// debug line, as a decision is made here without a user.
qint64 ShellReceiver::runConflictDialog(qint64, const QList<ArchivablePtr> &, const QList<ArchivablePtr> &, const std::shared_ptr<Project> &)
{
    // Nobody to ask: the service keeps its own events.
    qCWarning(lcNetClient) << "client: no conflict dialog to show the check-in's conflicts";
    // The same 0 comes back whatever the event code and the two lists hold.
    return 0;
}
