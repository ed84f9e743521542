/*
 * Builds the state a calendar synchronisation test works on, and takes it down again, around
 * process-wide shared objects: the defaults, the calendar store, the client list, the journal, the
 * calendar links and the service. The constructor resets and fills these before it connects the
 * client. Edits then leave through the client's gateway and reach a service in the same process,
 * so a test reads the outcome straight from the project it passed in, and the calendar's side
 * through the shared store. Two sessions must not live at once, as the second would reset the
 * objects the first is using.
 */
#pragma once

#include "tests/model/ClientTestSupport.h"
#include "tests/network/NetPaneTestSupport.h"

#include "calendar/CalendarJournalHooks.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/service/ServerController.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QTemporaryDir>

#include <memory>

// Ann's projects "Site" (and "Shop" when asked), March 2009, synchronised with the
// calendar "Work" of a calendar store in a folder of the test's own, served by the data
// service in-process to a client connected as the program connects; the shared journal
// and links start empty.
struct CalendarSyncSession
{
    // The steps depend on each other: the calendar's identifier and Ann must exist before
    // addProject() uses both, the links need the projects' identifiers, and the service is set up
    // before the client connects to it.
    explicit CalendarSyncSession(bool twoProjects = false)
        : installed(panes)
        , journalHooks()
        , calendarHooks(journalHooks)
    {
        JobEventFactory::registerArchiveClasses();
        JobEventSpecFactory::registerArchiveClasses();
        ClientSpec::registerArchiveClasses();
        ProjectToDo::registerArchiveClass();
        JUVPermissionsManager::resetSharedPermissionsManager();
        JUVGroupRateManager::resetSharedGroupRateManager();
        // The folder is in the defaults before the shared store is reset and before store() is
        // first asked for a calendar.
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, calendars.path());
        Defaults::standard().setValue(QStringLiteral("notifySyncDeletes"), false);
        Defaults::standard().setValue(QStringLiteral("onlyImportToDosWithDueDate"), false);
        CalendarStore::resetSharedCalendarStore();
        SyncJournal::resetShared();
        JUVCalendarList::resetShared();
        calendar = store().addCalendar(QStringLiteral("Work"))->identifier;

        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ann = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee")));
        ann->setClientAvailable(true);
        list.insertInClients(ann, -1);
        site = addProject(QStringLiteral("Site"), QDate(2009, 3, 1), QDate(2009, 3, 31));
        if (twoProjects)
            shop = addProject(QStringLiteral("Shop"), QDate(2009, 3, 1), QDate(2009, 3, 31));
        // Written only now, when Ann already holds her projects and their identifiers.
        list.writeToDisk();
        auto link = std::make_shared<JUVCalendar>(calendar, QStringLiteral("Work"));
        link->setProjectIds(twoProjects ? QStringList{site->uniqueIdentifier(), shop->uniqueIdentifier()} : QStringList{site->uniqueIdentifier()});
        // Exactly one link is set, which link() relies on when it takes the first.
        JUVCalendarList::sharedCalendarList().setCalendars({link});
        // The link must be in its file as well: a test that resets the shared list and loads it
        // again would otherwise lose it.
        JUVCalendarList::sharedCalendarList().writeToDisk();

        ServerController::sharedInstance().setupSameMachineService();
        client = std::make_unique<NetClientController>(QStringLiteral("Ann"));
        // A failed connection does not stop the constructor; the test has to look at `connected`
        // itself.
        connected = client->setUpForSameMachine();
    }

    // The body runs before the members are destroyed, so the temporary folder is still there while
    // the shared objects are reset. The client is let go by hand at the start, because as a plain
    // member it would outlive the service it is connected to.
    ~CalendarSyncSession()
    {
        client.reset();
        ServerController::resetSharedInstance();
        ClientList::resetSharedInstance();
        JUVGroupRateManager::resetSharedGroupRateManager();
        JUVPermissionsManager::resetSharedPermissionsManager();
        JobEventGroup::removeAllJobEvents();
        SyncJournal::resetShared();
        JUVCalendarList::resetShared();
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    }

    // Needs `ann` and `calendar` to be set. Both dates mean midnight at the start of the day, so a
    // due date of 31 March is 31 March 00:00.
    ProjectPtr addProject(const QString &name, QDate first, QDate due)
    {
        ProjectPtr project = ClientFixture::storedProject(name, ann->uniqueIdentifier());
        project->setProjectStartDate(QDateTime(first, QTime(0, 0)));
        project->setProjectDueDate(QDateTime(due, QTime(0, 0)));
        project->setSyncWithiCal(true);
        project->setCalendarIdentifier(calendar);
        // The size as index appends; the project and its identifier go to the end of their own
        // lists, which keeps the two in the same order.
        ann->insertInProjects(project, ann->projects().size());
        ann->insertInProjectIds(project->uniqueIdentifier(), ann->projectIds().size());
        project->writeProjectToDisk();
        return project;
    }

    static CalendarStore &store() { return CalendarStore::sharedCalendarStore(); }
    // Not to be called once the client has been let go, as it is followed without a test.
    NetClientGateway gateway() const { return client->gateway(); }
    // The reference is to an object held by the shared list, so it must not be used after
    // JUVCalendarList::resetShared().
    const JUVCalendar &link() const { return *JUVCalendarList::sharedCalendarList().calendars().first(); }

    // A timed job event the user adds to the project: journalled, then sent.
    QString addJobEvent(const ProjectPtr &project, const QString &name, const QDateTime &start, int minutes = 60)
    {
        // This event serves only to make the spec and is gone on return; the caller keeps its
        // identifier, or an empty string when the request was refused.
        auto event = std::make_shared<TimedJobEvent>();
        JobEventGroupSpecPtr spec;
        {
            // Closed only while the copy is made: the service in this process enters the
            // event it inserts into its table, where later requests find it.
            const DataManager::ClosedToAdditions closed;
            event->setJobEventName(name);
            event->setPrimitiveJobEventStartDate(start);
            // The length is stored twice and both must agree: 90 minutes from 09:00 give 90 * 60 =
            // 5400 seconds, an end of 10:30, and 90 as the minutes below.
            event->setPrimitiveJobEventEndDate(start.addSecs(minutes * 60));
            event->setMinutes(uint(minutes));
            spec = jobEventSpec(*event);
        }
        if (!gateway().insertJobEventOnServer(KeyedArchiver::archivedData(*spec), QString(), -1, project->uniqueIdentifier()))
            return {};
        return event->uniqueIdentifier();
    }

    // A change the user makes in the job event list, which shows the event.
    bool editJobEvent(const ProjectPtr &project, const QString &identifier, const QVariant &value, const QString &key)
    {
        JobEventGroup *event = project->jobEventForId(identifier);
        if (!event)
            return false;
        // Replaces whatever was shown before, and must be set before the request goes out. The
        // spec is taken from the event as it stands before the change.
        panes.shownJobEvents = {jobEventSpec(*event)};
        return gateway().jobEventWithId(identifier, QString(), project->uniqueIdentifier(), value, key);
    }

    // Works as editJobEvent() does: an identifier the project does not know gives false without a
    // request.
    bool removeJobEvent(const ProjectPtr &project, const QString &identifier)
    {
        JobEventGroup *event = project->jobEventForId(identifier);
        if (!event)
            return false;
        panes.shownJobEvents = {jobEventSpec(*event)};
        return gateway().removeJobEventWithIdOnServer(identifier, -1, QString(), project->uniqueIdentifier());
    }

    // The list is the caller's own and shares ownership of the events, so they may be removed from
    // the project while it is being walked.
    static QList<JobEventPtr> timedEvents(const ProjectPtr &project)
    {
        QList<JobEventPtr> timed;
        for (const JobEventPtr &event : project->jobEvents()) {
            if (event->jobEventType() == JobEventGroup::TimedType)
                timed.append(event);
        }
        return timed;
    }

    // A calendar that cannot be read gives an empty list, the same as a calendar without such
    // items.
    QList<CalendarItem> items(CalendarItem::Kind kind = CalendarItem::Event) const
    {
        QList<CalendarItem> found;
        for (const CalendarItem &item : store().items(calendar).value_or(QList<CalendarItem>())) {
            if (item.kind == kind)
                found.append(item);
        }
        return found;
    }

    ClientFixture data;
    RecordingPanes panes;
    // Takes `panes`, so it must stay declared after it: members are made in this order and
    // destroyed in reverse. The same holds for `calendarHooks` and `journalHooks`.
    ScopedPanes installed;
    QTemporaryDir calendars;
    CalendarJournalHooks journalHooks;
    ScopedHook<CalendarLinkHooks> calendarHooks;
    // The identifier of the calendar, not its title; it also names the calendar's folder inside
    // `calendars`.
    QString calendar;
    ClientPtr ann;
    ProjectPtr site;
    // Null unless the session was asked for two projects.
    ProjectPtr shop;
    std::unique_ptr<NetClientController> client;
    bool connected = false;
};
