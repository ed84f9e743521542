/*
 * Converts between stored model objects and the value copies that travel to and from the
 * interface. Towards the copy, the stored object's C++ class picks the copy's class, which then
 * takes over the values. Towards the model, the copy's type number picks the class through
 * JobEventFactory, and the values are set one by one. Job events are trees, so
 * jobEventWithJobEventSpec() and setPropertiesFromJobEventSpec() call each other once per level.
 * Setters that stamp an object as modified run before its modification date is set, so the copy's
 * date survives.
 */
#include "transfer/ValueCopies.h"

#include "model/clients/AllClient.h"
#include "model/clients/ClientGroup.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/MileageJobEvent.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/ProjectToDo.h"
#include "transfer/Logging.h"
#include "transfer/clients/AllClientSpec.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/jobevents/FlatRateJobEventSpec.h"
#include "transfer/jobevents/MileageJobEventSpec.h"
#include "transfer/jobevents/PaymentJobEventSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

using namespace Qt::StringLiterals;

namespace {

// Picks the copy class by dynamic_cast, which also matches derived classes. If JobEvent were
// tested first, a more special event would come back as a plain JobEventSpec and lose the fields
// of its own kind. A new kind needs its test above that of its base.
std::shared_ptr<JobEventGroupSpec> emptyCopyOfKind(const JobEventGroup &event)
{
    const JobEventGroupSpec::Bare bare;
    // Subclasses before their bases.
    if (dynamic_cast<const PaymentJobEvent *>(&event))
        return std::make_shared<PaymentJobEventSpec>(bare);
    if (dynamic_cast<const FlatRateJobEvent *>(&event))
        return std::make_shared<FlatRateJobEventSpec>(bare);
    if (dynamic_cast<const MileageJobEvent *>(&event))
        return std::make_shared<MileageJobEventSpec>(bare);
    if (dynamic_cast<const QuantityJobEvent *>(&event))
        return std::make_shared<QuantityJobEventSpec>(bare);
    if (dynamic_cast<const TimedJobEvent *>(&event))
        return std::make_shared<TimedJobEventSpec>(bare);
    if (dynamic_cast<const JobEvent *>(&event))
        return std::make_shared<JobEventSpec>(bare);
    // What is no JobEvent at all is copied as a plain group.
    return std::make_shared<JobEventGroupSpec>(bare);
}

} // namespace

// The class goes by the object itself, not by its jobEventType(). The bare copy has to be filled
// before it is handed out.
std::shared_ptr<JobEventGroupSpec> jobEventSpec(const JobEventGroup &event)
{
    std::shared_ptr<JobEventGroupSpec> copy = emptyCopyOfKind(event);
    copy->setValuesFromJobEvent(event);
    return copy;
}

std::shared_ptr<UserLogSpec> userLogSpec(const UserLog &entry)
{
    return std::make_shared<UserLogSpec>(entry);
}

// Each pointer is dereferenced unchecked, so the list must hold no null. The result has the same
// length and order, so an index fits both lists.
QList<JobEventGroupSpecPtr> jobEventSpecsForJobEvents(const QList<JobEventPtr> &events)
{
    QList<JobEventGroupSpecPtr> copies;
    copies.reserve(events.size());
    for (const JobEventPtr &event : events)
        copies.append(jobEventSpec(*event));
    return copies;
}

QList<UserLogSpecPtr> userLogSpecs(const TimedJobEvent &event)
{
    QList<UserLogSpecPtr> copies;
    const QList<UserLogPtr> log = event.userLog();
    copies.reserve(log.size());
    for (const UserLogPtr &entry : log)
        copies.append(userLogSpec(*entry));
    return copies;
}

// Only the action, the user and the date are carried over; whatever else a UserLog holds stays as
// its constructor left it.
std::shared_ptr<UserLog> userLogWithUserLogSpec(const UserLogSpec &copy)
{
    auto entry = std::make_shared<UserLog>();
    entry->setTimerAction(copy.timerAction());
    entry->setUser(copy.user());
    entry->setUserLogDate(copy.userLogDate());
    return entry;
}

// The type number alone decides the class here. For a number the factory does not know, the result
// is null and a warning is logged, so callers must test it before use.
std::shared_ptr<JobEventGroup> jobEventWithJobEventSpec(const JobEventGroupSpec &copy)
{
    JobEventPtr event = JobEventFactory::jobEventByType(int(copy.jobEventType()));
    if (!event) {
        qCWarning(lcSpec) << "a job event copy of type" << copy.jobEventType() << "names no kind";
        return nullptr;
    }
    setPropertiesFromJobEventSpec(*event, copy);
    return event;
}

// Meant for a newly made event: neither the timer log nor the children are cleared first, so
// entries already there stay beside those from the copy. The order of the steps matters towards
// the end, where the children follow the flags and the modification date follows everything.
void setPropertiesFromJobEventSpec(JobEventGroup &event, const JobEventGroupSpec &copy)
{
    event.setLoading(false);
    // Taken once; the hours, minutes, seconds, rate, earnings and quantity below all come from
    // these fields rather than from the copy's own accessors.
    const JobEventGroupSpec::Fields fields = copy.fields();
    event.setJobEventType(int(copy.jobEventType()));
    event.setJobEventName(copy.jobEventName());
    event.setJobEventNotes(copy.jobEventNotes());
    event.setPrimitiveJobEventStartDate(copy.jobEventStartDate());
    event.setPrimitiveJobEventEndDate(copy.jobEventEndDate());
    event.setUniqueIdentifier(copy.uniqueIdentifier());
    // No time text: a copy read from an archive has none, and the fields say the time.
    event.setHours(fields.hours);
    event.setSeconds(fields.seconds);
    event.setMarkup(copy.markup());
    event.setMarkupRate(float(copy.markupRate()));
    event.setCheckedout(copy.checkedout());
    event.setJobEventContact(copy.jobEventContact());
    // The braces fill the values by position, so their order must match the parameter's. The
    // minutes travel here, apart from the hours and seconds set above.
    event.storePlainValues({fields.rate, fields.earnings, fields.quantity, copy.jobEventPaid(), fields.minutes, copy.timerRunning()});
    event.setExpanded(copy.expanded());
    event.setDiscounted(uint(copy.discounted()));
    event.setDiscountRate(copy.discountRate());
    event.setNonBillable(copy.nonBillable());
    event.setIsExpense(copy.isExpense());
    event.setICalEventType(copy.iCalEventType());
    event.setICalLinkType(copy.iCalLinkType());
    event.setCalEventID(copy.calEventID());
    event.setRecurrences(copy.recurrences());
    event.setRecurrenceJobEventIds(copy.recurrenceJobEventIds());
    // Null for a plain group, which therefore takes no tax values from the copy.
    if (auto *leaf = dynamic_cast<JobEvent *>(&event)) {
        leaf->setTaxable(copy.taxable());
        leaf->setTax1(copy.tax1());
        leaf->setTax2(copy.tax2());
    }
    // Only timed events have a log and an occurrence date. Entry i goes in at place i, which keeps
    // the copy's order.
    if (auto *timed = dynamic_cast<TimedJobEvent *>(&event)) {
        const QList<UserLogSpecPtr> log = copy.userLog();
        for (qsizetype i = 0; i < log.size(); ++i)
            timed->insertInUserLog(userLogWithUserLogSpec(*log.at(i)), i);
        timed->setOccurrenceDate(copy.occurrenceDate());
    }
    // Children after the group's own flags, which a group passes down to what it holds:
    // each child keeps its own.
    for (const JobEventGroupSpecPtr &child : copy.children()) {
        // A child whose type names no kind is left out with everything below it, and the rest
        // still go in. Inserting at the present size leaves no gap: of three children with the
        // second unknown, the first lands at 0 and the third at 1.
        if (JobEventPtr made = jobEventWithJobEventSpec(*child))
            event.insertInChildren(made, event.children().size());
    }
    // Last, after the insertions have stamped the event.
    event.setLastModifiedDate(copy.lastModifiedDate());
}

std::shared_ptr<ProjectSpec> projectSpec(Project &project)
{
    return std::make_shared<ProjectSpec>(project);
}

std::shared_ptr<ProjectSpec> projectSpecForInvoice(Project &project)
{
    return ProjectSpec::initWithProjectForInvoice(project);
}

std::shared_ptr<ProjectSpec> projectSpecForReport(Project &project)
{
    return ProjectSpec::initWithProjectForReport(project);
}

// Copies just the one list the project hands out here, either its job events or its estimate's.
QList<JobEventGroupSpecPtr> jobEventSpecs(const Project &project)
{
    return jobEventSpecsForJobEvents(project.jobEventsOrEstimateJobEvents());
}

// Each job event is rebuilt with its whole tree by jobEventWithJobEventSpec(), so later changes to
// the project's events do not reach the copy's. An event of unknown type is skipped.
void setPropertiesFromProjectSpec(Project &project, const ProjectSpec &copy)
{
    project.setProjectName(copy.projectName());
    project.setUniqueIdentifier(copy.uniqueIdentifier());
    project.setProjectNumber(copy.projectNumber());
    project.setProjectPaidStatus(copy.projectPaidStatus());
    project.setProjectCompleteStatus(copy.projectCompleteStatus());
    project.setProjectInvoiced(copy.projectInvoiced());
    project.setCalendarName(copy.calendarName());
    project.setProjectStartDate(copy.projectStartDate());
    project.setProjectDueDate(copy.projectDueDate());
    project.setProjectStatus(copy.projectStatus());
    const QList<JobEventGroupSpecPtr> &events = copy.jobEvents();
    for (qsizetype index = 0; index < events.size(); ++index) {
        if (const JobEventPtr event = jobEventWithJobEventSpec(*events.at(index)))
            project.insertInJobEvents(event, index);
    }
    project.setEstimateSelected(copy.estimateSelected());
}

std::shared_ptr<ProjectToDoSpec> projectToDoSpec(const ProjectToDo &toDo)
{
    return std::make_shared<ProjectToDoSpec>(toDo);
}

std::shared_ptr<ProjectToDo> projectToDoWithProjectToDoSpec(const ProjectToDoSpec &copy)
{
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setUniqueIdentifier(copy.uniqueIdentifier());
    toDo->setName(copy.name());
    // A copy without a due date keeps the one the to-do was made with, as a loaded file does,
    // so that what is stored loads back as it was written.
    if (copy.dueDate().isValid())
        toDo->setDueDate(copy.dueDate());
    toDo->setNotes(copy.notes());
    toDo->setCompleted(copy.completed());
    toDo->setPriority(int(copy.priority()));
    // Set from the copy independently of the date above: a to-do may hold a due date and still say
    // that it has none.
    toDo->setHasDueDate(copy.hasDueDate());
    toDo->setAssignedTo(copy.assignedTo());
    toDo->setDaysBeforeDueDate(copy.daysBeforeDueDate());
    toDo->setHasAlarm(copy.hasAlarm());
    toDo->setCalEventID(copy.calEventID());
    toDo->setProjectIdentifier(copy.projectIdentifier());
    toDo->setICalLinkType(copy.iCalLinkType());
    // Last, after the tracked setters have stamped the to-do.
    toDo->setLastModifiedDate(copy.lastModifiedDate());
    return toDo;
}

// Both branches end as a pointer to ClientSpec, so the values are set through the base type even
// for the All Clients row.
std::shared_ptr<ClientSpec> clientSpec(Client &client)
{
    auto copy = dynamic_cast<AllClient *>(&client) ? std::make_shared<AllClientSpec>() : std::make_shared<ClientSpec>();
    copy->setValuesFromClient(client);
    return copy;
}

// The group's own values go over as a keyed record instead of setter by setter, so a value added
// to dictionary() reaches the copy without a change here, as long as the copy takes its key.
std::shared_ptr<ClientGroupSpec> clientGroupSpec(ClientGroup &group)
{
    auto copy = std::make_shared<ClientGroupSpec>();
    QVariantMap values = group.dictionary();
    // The record holds the members' records; the copy holds their copies.
    values.remove(u"children"_s);
    copy->setValuesForKeysWithDictionary(values);
    QList<std::shared_ptr<ClientSpec>> members;
    // Members go through clientSpec(), so each gets the copy class that fits it, in the group's
    // order.
    for (const ClientPtr &member : group.children())
        members.append(clientSpec(*member));
    copy->setChildren(members);
    return copy;
}
