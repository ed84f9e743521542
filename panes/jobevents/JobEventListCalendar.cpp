// The job event list's calendar actions: items of the selected events made in the calendar
// store, events marked for the next synchronisation, and a calendar's events imported.
#include "panes/jobevents/JobEventListController.h"

#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/ImageLookup.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/CalendarChoice.h"
#include "panes/projects/ProjectListController.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/calendar/CalendarLinkHooks.h"

#include <QIcon>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// "Project: <name>", then the event's notes on the next line.
QString notesOf(const ProjectSpec &project, const JobEventGroupSpec &jobEvent)
{
    return QObject::tr("Project:") + u' ' + project.projectName() + u'\n' + jobEvent.jobEventNotes();
}

} // namespace

void JobEventListController::buildCalendarCommands()
{
    m_menu->addSeparator();
    QMenu *calendar = m_menu->addMenu(tr("Calendar"));
    // Only the item that opens the submenu is registered, so validateCommands enables or disables
    // the submenu as a whole.
    m_actions.insert(Action::MakeCalendarItem, calendar->menuAction());
    // Rebuilt on every opening: the calendars come and go.
    connect(calendar, &QMenu::aboutToShow, this, [this, calendar] { fillCalendarMenu(calendar); });
    m_actions.insert(Action::ImportCalendar, m_menu->addAction(tr("Import From Calendar"), this, [this] { importiCal(); }));
    m_actions.insert(Action::MarkForCalendar, m_menu->addAction(tr("Add to Calendar at Next Sync"), this, [this] { markEventsAsNeedingToBeAddedToiCal(); }));
}

// The menu is returned without a parent, so the caller has to delete it. It is filled once, here,
// whereas the submenu in the job event menu is refilled on each opening.
QMenu *JobEventListController::iCalMenu()
{
    auto *menu = new QMenu(tr("Calendar"));
    menu->setObjectName(u"calendarActionsMenu"_s);
    fillCalendarMenu(menu);
    return menu;
}

void JobEventListController::fillCalendarMenu(QMenu *menu)
{
    menu->clear();
    // Clearing removes the actions but not the child menus left from the previous filling, which
    // would pile up with every opening. They are deleted later because one of them may still be
    // handling an event.
    for (QMenu *previous : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        previous->deleteLater();
    const auto image = [](const QString &name) { return QIcon(ImageLookup::imageNamed(name)); };
    menu->addAction(image(u"iCal_todo_menu"_s), tr("Make Calendar To Do"), this, [this] { makeiCalToDo(); })->setData(0);
    menu->addAction(image(u"iCal_event_menu"_s), tr("Make Calendar Event"), this, [this] { makeiCalEvent(); })->setData(1);
    QAction *due = menu->addAction(image(u"iCal_dueDate_menu"_s), tr("Make Event For Project Due Date"), this, [this] {
        // The due date goes to the selected calendar, whereas events and to-dos go to the one
        // actionCalendar gives for the project.
        if (ProjectListController *projects = ProjectListController::sharedInstance())
            projects->makeiCalDueDate(CalendarChoice::selectedCalendar(m_defaults));
    });
    due->setData(3);
    // The due date is made by the project list, so without one the item has nothing to call.
    due->setEnabled(ProjectListController::sharedInstance() != nullptr);
    menu->addSeparator();
    QMenu *choice = CalendarChoice::calendarMenu(m_defaults, menu);
    choice->setTitle(tr("Calendar for Events"));
    menu->addMenu(choice);
}

std::optional<CalendarStore::Calendar> JobEventListController::actionCalendar() const
{
    return CalendarChoice::calendarForProject(m_currentProject.get(), m_defaults);
}

// Runs build on each selected event and adds what it returns; an event for which it returns
// nothing is skipped. The first item that can't be added ends the run with false, and those added
// before it stay in the calendar. True can therefore also mean that nothing was added.
bool JobEventListController::addCalendarItems(const std::optional<CalendarStore::Calendar> &calendar,
                                              const std::function<std::optional<CalendarItem>(const JobEventGroupSpec &)> &build)
{
    for (const JobEventGroupSpecPtr &jobEvent : selectedJobEvents()) {
        std::optional<CalendarItem> item = build(*jobEvent);
        if (item && !CalendarChoice::addItem(calendar, *item))
            return false;
    }
    return true;
}

bool JobEventListController::makeiCalEvent()
{
    if (!m_currentProject)
        return false;
    const ProjectSpec &project = *m_currentProject;
    return addCalendarItems(actionCalendar(), [&project](const JobEventGroupSpec &jobEvent) -> std::optional<CalendarItem> {
        // Other types are skipped without a message, so a selection without timed events still
        // gives true.
        if (jobEvent.jobEventType() != JobEventGroupSpec::TimedType)
            return std::nullopt;
        CalendarItem item;
        item.kind = CalendarItem::Event;
        item.summary = jobEvent.jobEventName();
        item.notes = notesOf(project, jobEvent);
        item.start = jobEvent.jobEventStartDate();
        // Without a valid end the item ends when it starts.
        item.end = jobEvent.jobEventEndDate().isValid() ? jobEvent.jobEventEndDate() : item.start;
        return item;
    });
}

// Gives the hours from now to the start, as makeiCalToDo adds them to the present moment. Days are
// compared in local time, and the same day gives 0 whatever the hour. Otherwise a start 30 hours
// back gives -30, and one 18 hours ahead on another day gives 18 + 24 = 42. The division drops
// part hours towards zero.
qint64 JobEventListController::hoursOfDays(const QDateTime &start, const QDateTime &now)
{
    if (start.toLocalTime().date() == now.toLocalTime().date())
        return 0;
    const qint64 seconds = now.secsTo(start);
    return seconds < 0 ? seconds / 3600 : seconds / 3600 + 24;
}

bool JobEventListController::makeiCalToDo()
{
    if (!m_currentProject)
        return false;
    const std::optional<CalendarStore::Calendar> calendar = actionCalendar();
    // Checked before any item is built, so the user gets one explanation and not a failure on the
    // first item.
    if (!calendar) {
        UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Critical, tr("Calendar"),
            tr("You have not selected a calendar to which project due dates will be added.  Select a calendar in the job event list's Calendar menu."));
        return false;
    }
    const ProjectSpec &project = *m_currentProject;
    // Read once, so every to-do of this run is reckoned from the same moment.
    const QDateTime now = Clock::current().now();
    // There is no test of the type here: each selected event gets a to-do, where makeiCalEvent
    // takes timed ones only.
    return addCalendarItems(calendar, [&project, now](const JobEventGroupSpec &jobEvent) -> std::optional<CalendarItem> {
        CalendarItem item;
        item.kind = CalendarItem::ToDo;
        item.summary = jobEvent.jobEventName();
        item.notes = notesOf(project, jobEvent);
        // Due on the day that many hours from now.
        item.due = QDateTime(now.addSecs(hoursOfDays(jobEvent.jobEventStartDate(), now) * 3600).toLocalTime().date(), QTime(0, 0));
        // Only the day counts; midnight merely fills the time part of the value.
        item.dueIsDate = true;
        item.priority = 0;
        return item;
    });
}

// Returns a new event with the rate, taxes, markup and type of the preset that matches the name.
// Without a match, or when the factory makes nothing, the event passed in comes back unchanged, so
// the result is null only for a null argument.
JobEventPtr JobEventListController::setPropertiesForJobEventFromCustom(const JobEventPtr &jobEvent)
{
    if (!jobEvent)
        return jobEvent;
    // The same preset the calendar synchronisation picks for that name.
    const JobEventPtr preset = CustomJobEvents::customJobEventMatchingName(jobEvent->jobEventName());
    if (!preset)
        return jobEvent;
    // Starts from the event's own values and overwrites only those listed below, so its other
    // entries carry over.
    QVariantMap values = jobEvent->dictionary();
    values.insert(JobEventKeys::JobEventRate, preset->jobEventRate());
    values.insert(JobEventKeys::Tax1, preset->tax1());
    values.insert(JobEventKeys::Tax2, preset->tax2());
    values.insert(JobEventKeys::Taxable, preset->taxable());
    values.insert(JobEventKeys::Markup, preset->markup());
    values.insert(JobEventKeys::MarkupRate, preset->markupRate());
    // The type goes into the values as well as to the factory, so the two agree.
    values.insert(JobEventKeys::JobEventType, preset->jobEventType());
    const JobEventPtr made = JobEventFactory::jobEventByType(int(preset->jobEventType()), values);
    if (!made)
        return jobEvent;
    // A quantity counts what the event's time was; a flat rate charges the rate.
    if (preset->jobEventType() == JobEventGroupSpec::QuantityType)
        made->setJobEventTime(jobEvent->jobEventTime());
    else if (preset->jobEventType() == JobEventGroupSpec::FlatRateType)
        made->setJobEventRate(preset->jobEventRate());
    return made;
}

void JobEventListController::markEventsAsNeedingToBeAddedToiCal()
{
    if (!m_currentProject)
        return;
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    const JUVCalendarPtr calendar = m_currentProject->calendar();
    for (const JobEventGroupSpecPtr &jobEvent : selectedJobEvents()) {
        // Selected events of other types are passed over without a message.
        if (jobEvent->jobEventType() == JobEventGroupSpec::TimedType)
            links.addTypeSyncRecordForCalendar(jobEvent, m_currentProject->uniqueIdentifier(), calendar);
    }
}

bool JobEventListController::importiCal()
{
    if (!m_currentProject)
        return false;
    // A reference of its own keeps the project alive, and the same one in use, until the import is
    // finished.
    const std::shared_ptr<ProjectSpec> project = m_currentProject;
    QString error;
    const std::optional<CalendarStore::Calendar> calendar = CalendarChoice::selectedCalendar(m_defaults);
    // The events already listed go along flattened, so that those inside groups are included.
    const auto found = calendar ? SubsystemEntries::shared().importCalendarJobEvents(calendar->identifier, *project,
                                                                                     JobEventGroupSpec::flattenChildrenEventsInEvents(m_jobEvents), &error)
                                : std::nullopt;
    // Reached both when no calendar is selected and when the import itself fails. A calendar with
    // nothing to import is no failure: the list is then empty, nothing is inserted and the result
    // is true.
    if (!found) {
        // An unreadable calendar says nothing of its own.
        if (error.isEmpty())
            error = tr("The calendar could not be read.");
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Calendar"), error);
        return false;
    }
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    // Only a selected group takes the imported events; with a child of a group selected they go to
    // the top level.
    const QString parentId = selected && selected->jobEventType() == JobEventGroupSpec::GroupType ? selected->uniqueIdentifier() : QString();
    const NetClientGateway gateway = eventsGateway();
    for (const std::shared_ptr<TimedJobEvent> &each : *found) {
        const JobEventPtr event = setPropertiesForJobEventFromCustom(each);
        // Sent straight through the gateway, one by one and without a command, so an import isn't
        // on the undo stack.
        gateway.insertJobEventOfTypeOnServer(event->jobEventType(), event->dictionary(), parentId, project->uniqueIdentifier());
    }
    refreshCurrentProject();
    return true;
}
