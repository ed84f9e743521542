/*
 * Serves one project over D-Bus by looking it up for each call and reading or changing it by key.
 * Most setters check their argument first and then go through edit(), which applies the editing
 * rule, sends the value to the data service and records an undo step once it was taken. Job events
 * and to-dos are asked for from the service at each call and handed out as object paths. Whoever
 * finds a problem sends the call's error through the shared script object, so callers further up
 * only return a default.
 */
#include "scripting/ProjectAdaptor.h"

#include "controls/shared/SharedUndoStack.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/projects/ProjectToDo.h"
#include "network/client/NetClientController.h"
#include "panes/SentCommand.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/SyncOptionsController.h"
#include "scripting/ClientAdaptor.h"
#include "scripting/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"
#include "scripting/ScriptingLogging.h"
#include "scripting/ScriptingService.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

using namespace Qt::StringLiterals;

namespace {

const QString EditProjectsRule = u"editProjects"_s;
const QString WorkCode = u"work"_s;
const QString EstimateCode = u"estimate"_s;

} // namespace

ProjectAdaptor::ProjectAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

std::shared_ptr<ProjectSpec> ProjectAdaptor::project() const
{
    // The list's copy is kept current by the service's pushes; another project is asked for.
    std::shared_ptr<ProjectSpec> project = ProjectListController::projectForId(m_object.identifier());
    if (!project)
        project = NetClientController::sharedInstance().gateway().projectForProjectWithId(m_object.identifier());
    // The error is sent here, so callers test for null and return without sending another.
    if (!project)
        m_object.gone(u"project"_s);
    return project;
}

// A missing project gives an invalid QVariant, which the getters' conversions turn into an empty
// string, 0 or false.
QVariant ProjectAdaptor::value(const QString &key) const
{
    const auto project = this->project();
    return project ? project->valueForKey(key) : QVariant();
}

// The order matters: the project is found, the rule checked and the values compared before
// anything is sent, and the undo step is pushed only after the service took the value. A failed
// send therefore leaves nothing to undo.
bool ProjectAdaptor::edit(const QString &key, const QVariant &value)
{
    const auto project = this->project();
    if (!project)
        return false;
    if (m_object.forbids(EditProjectsRule, u"editing projects"_s))
        return false;
    const QVariant before = project->valueForKey(key);
    // An unchanged value counts as success, but is neither sent nor put on the undo stack.
    if (before == value)
        return true;
    const QString projectId = project->uniqueIdentifier();
    const QString clientId = project->clientIdentifier();
    // Captures the identifiers and key by value, because the undo command can outlive this adaptor
    // and the project copy. By the time it runs there is no script call left to answer, so a
    // failure is only logged.
    const auto send = [projectId, clientId, key](const QVariant &sent) {
        if (!NetClientController::sharedInstance().gateway().projectWithId(projectId, clientId, sent, key))
            qCWarning(lcScripting).noquote() << "the service did not take" << key << "of project" << projectId;
    };
    {
        // The call object collects refusals raised while the value is sent, and its block ends
        // before the undo command is pushed.
        ScriptCall call;
        if (!NetClientController::sharedInstance().gateway().projectWithId(projectId, clientId, value, key)) {
            const bool connected = NetClientController::sharedInstance().isConnected();
            // A refusal collected during the send is the most exact reason and wins. Without one,
            // the connection state decides which text the script gets.
            m_object.refuse(call.refused()  ? call.refusal()
                                : connected ? u"the data service did not take the change; the project may have been deleted or be in use"_s
                                            : u"the connection to the data service is lost"_s);
            return false;
        }
    }
    sharedUndoStack().push(new SentCommand<QVariant>(tr("Project Change"), send, before, value));
    return true;
}

bool ProjectAdaptor::editDate(const QString &key, const QString &text)
{
    // Empty text clears the date by sending an invalid QVariant; it is not treated as a malformed
    // date.
    if (text.isEmpty())
        return edit(key, QVariant());
    const auto date = ScriptValues::date(text);
    if (!date) {
        m_object.invalid(u"\"%1\" is no ISO 8601 date and time with its offset"_s.arg(text));
        return false;
    }
    return edit(key, *date);
}

bool ProjectAdaptor::editDecimal(const QString &key, const QString &text)
{
    const auto number = ScriptValues::decimal(text);
    // Text that does not parse and negative numbers get the same error: "-5" is refused, "0"
    // passes.
    if (!number || *number < Decimal::fromInt(0)) {
        m_object.invalid(u"\"%1\" is no decimal number of zero or more"_s.arg(text));
        return false;
    }
    // The project keeps its rates as floats, as the window's editors send them.
    return edit(key, float(number->toDouble()));
}

QString ProjectAdaptor::uniqueID() const
{
    return m_object.identifier();
}

QDBusObjectPath ProjectAdaptor::client() const
{
    const auto project = this->project();
    // For a missing project the error is already sent, and the path is built from an empty
    // identifier.
    return m_object.service().path(ScriptingService::Kind::Client, project ? project->clientIdentifier() : QString());
}

QString ProjectAdaptor::projectName() const
{
    return value(u"projectName"_s).toString();
}

void ProjectAdaptor::setProjectName(const QString &name)
{
    edit(u"projectName"_s, name);
}

QString ProjectAdaptor::projectNumber() const
{
    return value(u"projectNumber"_s).toString();
}

void ProjectAdaptor::setProjectNumber(const QString &number)
{
    edit(u"projectNumber"_s, number);
}

QString ProjectAdaptor::projectNotes() const
{
    return value(u"projectNotes"_s).toString();
}

void ProjectAdaptor::setProjectNotes(const QString &notes)
{
    edit(u"projectNotes"_s, notes);
}

QString ProjectAdaptor::projectStartDate() const
{
    return ScriptValues::dateText(value(u"projectStartDate"_s).toDateTime());
}

void ProjectAdaptor::setProjectStartDate(const QString &date)
{
    editDate(u"projectStartDate"_s, date);
}

QString ProjectAdaptor::projectDueDate() const
{
    return ScriptValues::dateText(value(u"projectDueDate"_s).toDateTime());
}

void ProjectAdaptor::setProjectDueDate(const QString &date)
{
    editDate(u"projectDueDate"_s, date);
}

int ProjectAdaptor::projectStatus() const
{
    return value(u"projectStatus"_s).toInt();
}

void ProjectAdaptor::setProjectStatus(int status)
{
    // The check relies on the statuses being consecutive from open to cancelled: -1 and 4 are
    // refused here, before the project is even looked up.
    if (status < ProjectSpec::Open || status > ProjectSpec::Cancelled) {
        m_object.invalid(u"the status is 0 (open), 1 (closed), 2 (on hold) or 3 (cancelled), not %1"_s.arg(status));
        return;
    }
    edit(u"projectStatus"_s, status);
}

bool ProjectAdaptor::useFixedRate() const
{
    return value(u"useFixedRate"_s).toBool();
}

void ProjectAdaptor::setUseFixedRate(bool useFixedRate)
{
    edit(u"useFixedRate"_s, useFixedRate);
}

QString ProjectAdaptor::projectRate() const
{
    const auto project = this->project();
    return project ? ScriptValues::decimalText(double(project->projectRate())) : QString();
}

void ProjectAdaptor::setProjectRate(const QString &rate)
{
    editDecimal(u"projectRate"_s, rate);
}

QString ProjectAdaptor::projectDiscountRate() const
{
    const auto project = this->project();
    return project ? ScriptValues::decimalText(double(project->projectDiscountRate())) : QString();
}

void ProjectAdaptor::setProjectDiscountRate(const QString &rate)
{
    editDecimal(u"projectDiscountRate"_s, rate);
}

bool ProjectAdaptor::projectDiscounted() const
{
    // The value is kept as a number: anything but 0 reads as true, while the setter writes just 1
    // or 0.
    return value(u"projectDiscounted"_s).toInt() != 0;
}

void ProjectAdaptor::setProjectDiscounted(bool discounted)
{
    edit(u"projectDiscounted"_s, discounted ? 1 : 0);
}

int ProjectAdaptor::syncDirection() const
{
    return value(u"syncDirection"_s).toInt();
}

void ProjectAdaptor::setSyncDirection(int direction)
{
    // Checked here because edit() sends whatever number it is given; 3, for example, never reaches
    // it.
    if (direction < SyncOptionsController::BothWays || direction > SyncOptionsController::FromCalendar) {
        m_object.invalid(u"the sync direction is 0 (both ways), 1 (to the calendar) or 2 (from the calendar), not %1"_s.arg(direction));
        return;
    }
    edit(u"syncDirection"_s, direction);
}

bool ProjectAdaptor::syncWithCalendar() const
{
    return value(u"syncWithiCal"_s).toBool();
}

void ProjectAdaptor::setSyncWithCalendar(bool sync)
{
    // Goes on only when synchronisation was switched on. Since edit() also returns true for an
    // unchanged value, setting true again still notifies a linked calendar.
    if (!edit(u"syncWithiCal"_s, sync) || !sync)
        return;
    // Calendar synchronisation brings a linked calendar up to date.
    if (const auto project = this->project(); project && project->calendar())
        project->postSyncValueDidChangeNotification();
}

QString ProjectAdaptor::projectDisplayCodeIdentifier() const
{
    const auto project = this->project();
    return project ? project->projectDisplayCodeIdentifier() : QString();
}

void ProjectAdaptor::setProjectDisplayCodeIdentifier(const QString &identifier)
{
    // Scripts use the two words, but the project stores an enum value under another key. The match
    // is exact and case-sensitive, so "Work" is refused; without this check every unknown word
    // would fall to the estimate list below.
    if (identifier != WorkCode && identifier != EstimateCode) {
        m_object.invalid(u"the display code is \"work\" or \"estimate\", not \"%1\""_s.arg(identifier));
        return;
    }
    edit(u"projectDisplayCode"_s, identifier == WorkCode ? ProjectSpec::WorkList : ProjectSpec::EstimateList);
}

QString ProjectAdaptor::calendarName() const
{
    return value(u"calendarName"_s).toString();
}

// Goes through the project's own setCalendarName() instead of edit(), so it has to make the rule
// check and choose the error text itself. The name must belong to an existing calendar, which is
// tested before the rule.
void ProjectAdaptor::setCalendarName(const QString &name)
{
    const auto project = this->project();
    if (!project)
        return;
    if (!CalendarLinkHooks::current().calendarWithName(name)) {
        m_object.invalid(u"no calendar is named \"%1\""_s.arg(name));
        return;
    }
    if (m_object.forbids(EditProjectsRule, u"editing projects"_s))
        return;
    // The copy moves the project between the calendar links as the sync sheet does.
    ScriptCall call;
    if (!project->setCalendarName(name)) {
        const bool connected = NetClientController::sharedInstance().isConnected();
        m_object.refuse(call.refused()  ? call.refusal()
                            : connected ? u"the data service did not take the calendar"_s
                                        : u"the connection to the data service is lost"_s);
    }
}

// A negative type lists events of every kind; otherwise only those whose type equals the number
// are kept, in the order the service gave them.
QList<QDBusObjectPath> ProjectAdaptor::jobEventsOfType(int type) const
{
    const auto events = NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_object.identifier());
    QStringList identifiers;
    identifiers.reserve(events.size());
    for (const JobEventGroupSpecPtr &event : events) {
        if (type < 0 || int(event->jobEventType()) == type)
            identifiers.append(event->uniqueIdentifier());
    }
    return m_object.service().paths(ScriptingService::Kind::JobEvent, identifiers);
}

QList<QDBusObjectPath> ProjectAdaptor::jobEvents() const
{
    return jobEventsOfType(-1);
}

QList<QDBusObjectPath> ProjectAdaptor::timeJobEvents() const
{
    return jobEventsOfType(JobEventGroupSpec::TimedType);
}

bool ProjectAdaptor::hasWorkJobEvents() const
{
    return !NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_object.identifier()).isEmpty();
}

QList<QDBusObjectPath> ProjectAdaptor::toDos() const
{
    const auto toDos = NetClientController::sharedInstance().gateway().toDosForProjectWithId(m_object.identifier());
    // Null means the service gave no answer and is an error; an empty list is a valid answer and
    // returns no paths.
    if (!toDos) {
        m_object.fail(QDBusError::NoServer, u"the data service did not answer"_s);
        return {};
    }
    QStringList identifiers;
    for (const auto &toDo : *toDos)
        identifiers.append(toDo->uniqueIdentifier());
    return m_object.service().paths(ScriptingService::Kind::ToDo, identifiers, m_object.identifier());
}

// Checks the kind and the values before the project is looked up, so a bad argument is reported
// without changing anything. Each failure sends its own error and returns the root path.
QDBusObjectPath ProjectAdaptor::InsertJobEvent(uint type, const QVariantMap &values)
{
    // D-Bus does not allow an empty object path, so "/" stands for no object.
    const QDBusObjectPath none(u"/"_s);
    if (!ScriptValues::isJobEventType(type)) {
        m_object.invalid(u"%1 is no kind of job event"_s.arg(type));
        return none;
    }
    QString error;
    // Turns the script's names into the keys and values the service takes; with an unacceptable
    // value it returns nothing and fills in the error text.
    const auto fields = ScriptValues::fields(values, ScriptValues::newJobEventFields(), &error);
    if (!fields) {
        m_object.invalid(error);
        return none;
    }
    QVariantMap dictionary;
    for (const auto &[key, value] : *fields)
        dictionary.insert(key, value);
    if (!project())
        return none;
    // The identifier is made here, not by the service, so the new event's path can be returned
    // without asking for it.
    const QString identifier = zyrfGenerateUniqueId();
    // Inserted after the script's fields, so it would replace an entry with the same key.
    dictionary.insert(u"uniqueIdentifier"_s, identifier);
    ScriptCall call;
    if (!NetClientController::sharedInstance().gateway().insertJobEventOfTypeOnServer(type, dictionary, QString(), m_object.identifier())) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the new job event"_s);
        return none;
    }
    return m_object.service().path(ScriptingService::Kind::JobEvent, identifier);
}

void ProjectAdaptor::DeleteJobEvent(const QDBusObjectPath &jobEvent)
{
    // An empty identifier means the path is not that of a job event.
    const QString identifier = ScriptingService::identifierOf(ScriptingService::Kind::JobEvent, jobEvent);
    if (identifier.isEmpty()) {
        m_object.invalid(u"%1 is no job event"_s.arg(jobEvent.path()));
        return;
    }
    const auto events = NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_object.identifier());
    // Only an event the service lists for this project may be removed; a well-formed path to
    // another project's event stops here with an error.
    const bool listed = std::any_of(events.cbegin(), events.cend(), [&](const JobEventGroupSpecPtr &e) { return e->uniqueIdentifier() == identifier; });
    if (!listed) {
        m_object.invalid(u"the job event %1 is not among the project's"_s.arg(identifier));
        return;
    }
    ScriptCall call;
    if (!NetClientController::sharedInstance().gateway().removeJobEventWithIdOnServer(identifier, -1, QString(), m_object.identifier()))
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not remove the job event"_s);
}

// The client comes from the client list when it has a copy, else from the service. The invoice
// itself is made by ClientAdaptor, which gets this script object and a list holding just this
// project.
QDBusObjectPath ProjectAdaptor::GenerateInvoice()
{
    const QDBusObjectPath none(u"/"_s);
    const auto project = this->project();
    if (!project)
        return none;
    std::shared_ptr<ClientSpec> client = ClientListController::clientSpecForId(project->clientIdentifier());
    if (!client)
        client = NetClientController::sharedInstance().gateway().clientSpecForId(project->clientIdentifier());
    if (!client) {
        m_object.fail(QDBusError::UnknownObject, u"the client of the project no longer exists"_s);
        return none;
    }
    return ClientAdaptor::generateInvoice(m_object, *client, {project}, TemplatesWindowController::sharedTemplatesController().templateAtIndex(0));
}
