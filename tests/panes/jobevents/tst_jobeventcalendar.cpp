/*
 * Drives the job event list's calendar commands end to end and checks what reaches the calendar
 * store, the sync journal and the alerts. Each test gets a fresh fixture and a store holding one
 * calendar titled "Work"; it adds job events, selects their rows, runs a command on the list
 * controller and reads the result back from the calendar's folder. The store, the calendar list,
 * the user defaults and the import registry are shared by the whole process, so cleanup() has to
 * reset them before the next test. Changes to projects and imported events arrive through the
 * event loop and are therefore waited for.
 */
#include "CalendarTestSupport.h"
#include "JobEventsTestSupport.h"

#include "calendar/CalendarJournalHooks.h"
#include "calendar/import/CalendarFileImport.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "controls/lists/JobEventOutlineView.h"
#include "foundation/calendar/CalendarStore.h"
#include "model/jobevents/JobEventFactory.h"
#include "panes/CalendarChoice.h"
#include "shell/registry/SubsystemEntries.h"
#include "tests/foundation/UnlistableFolder.h"

#include <QMenu>
#include <QtTest>

using namespace Qt::StringLiterals;
using JobEventsTest::at;

// The job event list's calendar actions against the in-process service and the calendar
// store on a temporary folder: items read back by libical, the to-do's hours, presets by
// name, the journal of calendar synchronisation and the import of a calendar's events.
class TestJobEventCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hoursOfDays_data();
    void hoursOfDays();
    void eventsOfTimedRows();
    void toDos();
    void presetOfTheSameName();
    void markedForTheNextSync();
    void importFromCalendar();
    void calendarMenu();
    void twoCalendarsOfOneTitle();

private:
    JobEventListController &list() { return *m_fixture.list; }
    // A calendar is the folder of the store's directory named by its identifier. Tests read items
    // from that folder, or delete it to make the calendar disappear behind the controller's back.
    QString folderOf(const QString &calendarId) const { return QDir(CalendarStore::sharedCalendarStore().directory()).filePath(calendarId); }
    // The rows of these events selected, in the list's order.
    bool select(const QStringList &identifiers);

    JobEventsTest::Fixture m_fixture;
    // Set anew by init() for each test. It keeps its value when a test deletes the calendar's
    // folder, so it can still name a calendar that no longer exists.
    std::optional<CalendarStore::Calendar> m_work;
};

// Qt Test runs this before each test function and each data row, and skips the test if a check
// here fails. The fixture starts first because its temporary root supplies the calendar directory.
// The directory key is written before the shared store is reset, so the store used from then on
// works in that folder. Removing the selection key keeps a calendar chosen earlier from deciding
// where items go.
void TestJobEventCalendar::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_fixture.start());
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_fixture.root->filePath(u"Calendars"_s));
    Defaults::standard().removeObjectForKey(CalendarChoice::SelectedCalendarKey);
    CalendarStore::resetSharedCalendarStore();
    m_work = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
    QVERIFY(m_work);
}

// Also runs after a failed or skipped test, so nothing here may rely on a test having reached its
// end. Resetting SubsystemEntries matters to importFromCalendar(), which begins by expecting that
// no import is registered.
void TestJobEventCalendar::cleanup()
{
    m_fixture.stop();
    CalendarStore::resetSharedCalendarStore();
    SyncJournal::resetShared();
    JUVCalendarList::resetShared();
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    Defaults::standard().removeObjectForKey(CalendarChoice::SelectedCalendarKey);
    SubsystemEntries::resetShared();
}

// Replaces the selection instead of adding to it. An unknown identifier, or an event without a
// row, gives false and leaves the rows before it selected. The final count catches a row that
// could not be selected, and an identifier passed twice: two names, but one selected row.
bool TestJobEventCalendar::select(const QStringList &identifiers)
{
    list().outlineView()->clearSelection();
    for (const QString &id : identifiers) {
        const JobEventGroupSpecPtr event = JobEventListController::jobEventSpecForId(id);
        const QModelIndex index = event ? list().model()->indexOf(event.get()) : QModelIndex();
        if (!index.isValid())
            return false;
        list().outlineView()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return list().selectedJobEvents().size() == identifiers.size();
}

// Qt Test calls this before init(), when the fixture has not started, so the times are built from
// a fixed noon on the 15th rather than read from the clock.
void TestJobEventCalendar::hoursOfDays_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<qint64>("hours");
    const QDateTime now = at(15, 12);
    // Both rows of today give 0, whatever the hour: 11 hours either way from noon is 01:00 or
    // 23:00 of the same day.
    QTest::newRow("earlier today") << now.addSecs(-11 * 3600) << qint64(0);
    QTest::newRow("later today") << now.addSecs(11 * 3600) << qint64(0);
    // A later day counts 24 hours more than the distance: 50 + 24 = 74. An earlier day gets no
    // such addition, so 30 hours ago stays -30.
    QTest::newRow("50 hours ahead") << now.addSecs(50 * 3600) << qint64(74);
    QTest::newRow("30 hours ago") << now.addSecs(-30 * 3600) << qint64(-30);
    // Tomorrow is decided by the date and not by a distance of 24 hours: noon plus 13 hours is
    // 01:00 on the 16th, so the result is 13 + 24 = 37.
    QTest::newRow("13 hours ahead, tomorrow") << now.addSecs(13 * 3600) << qint64(37);
    // One second short of 31 hours ago gives -30, so the division truncates toward zero instead of
    // rounding down to -31.
    QTest::newRow("a part hour is dropped") << now.addSecs(-(30 * 3600 + 3599)) << qint64(-30);
}

void TestJobEventCalendar::hoursOfDays()
{
    QFETCH(QDateTime, start);
    QFETCH(qint64, hours);
    QCOMPARE(JobEventListController::hoursOfDays(start, Clock::current().now()), hours);
}

void TestJobEventCalendar::eventsOfTimedRows()
{
    // Quotes, a line break and, in the notes, a trailing backslash must come back from the stored
    // item unchanged.
    const QString name = u"Call \"Acme\"\nend tell"_s;
    const QString call = m_fixture.add(JobEventGroupSpec::TimedType, name,
                                       {{u"jobEventStartDate"_s, at(3, 9)}, {u"jobEventEndDate"_s, at(3, 10)}, {u"jobEventNotes"_s, u"say \"hi\"\\"_s}});
    const QString visit = m_fixture.add(JobEventGroupSpec::TimedType, u"Visit"_s, {{u"jobEventStartDate"_s, at(4, 14)}, {u"jobEventEndDate"_s, at(4, 15)}});
    const QString fee = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    QVERIFY(select({call, visit, fee}));

    QVERIFY(list().makeiCalEvent());
    // Three rows are selected but two items result: the flat rate "Fee" makes no event and raises
    // no beep. Each string is the title, the description and the day; the description opens with
    // the project's line, and the notes follow it.
    QCOMPARE(CalendarTest::itemsInCalendar(folderOf(m_work->identifier)),
             (QStringList{name + u"|Project: Website\nsay \"hi\"\\|2009-03-03"_s, u"Visit|Project: Website\n|2009-03-04"_s}));
    QCOMPARE(m_fixture.alerts.beeps, 0);

    // A chosen calendar that is gone: the first is used.
    Defaults::standard().setValue(CalendarChoice::SelectedCalendarKey, u"gone"_s);
    QCOMPARE(list().actionCalendar(), m_work);

    // No calendar at all: one beep, the "Error" alert, nothing made.
    QVERIFY(QDir(folderOf(m_work->identifier)).removeRecursively());
    QVERIFY(!list().makeiCalEvent());
    QCOMPARE(m_fixture.alerts.beeps, 1);
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Error"_s});
    QCOMPARE(m_fixture.alerts.texts, QStringList{u"The calendar could not be found."_s});
    // A store whose calendars cannot be listed says so, in the menu too.
    const UnlistableFolder unlistable(CalendarStore::sharedCalendarStore().directory());
    // A process running as root, for example, can list the folder despite its mode. QSKIP leaves
    // the function here, so the checks above have run and those below have not.
    if (!unlistable.holds())
        QSKIP("this process lists folders whatever their modes");
    QVERIFY(!list().makeiCalEvent());
    // Beeps and texts accumulate over the test: this is the second beep, and the newest text is
    // the last one.
    QCOMPARE(m_fixture.alerts.beeps, 2);
    QCOMPARE(m_fixture.alerts.texts.constLast(), u"The calendars could not be read."_s);
    const std::unique_ptr<QMenu> menu(CalendarChoice::calendarMenu(Defaults::standard(), nullptr));
    // The message takes the place of the calendars as a single disabled entry, so nothing can be
    // picked from it.
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().constFirst()->text(), u"The calendars could not be read."_s);
    QVERIFY(!menu->actions().constFirst()->isEnabled());
}

void TestJobEventCalendar::toDos()
{
    // Noon on the 15th plus 50 hours is 14:00 on the 17th. hoursOfDays() makes that 74 hours, and
    // noon on the 15th plus 74 hours falls on the 18th, the due day expected below.
    const QString soon = m_fixture.add(JobEventGroupSpec::TimedType, u"Soon"_s, {{u"jobEventStartDate"_s, at(15, 12).addSecs(50 * 3600)}});
    const QString today = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Today"_s, {{u"jobEventStartDate"_s, at(15, 8)}});
    QVERIFY(select({soon, today}));
    QVERIFY(list().makeiCalToDo());
    // Due the day 74 hours from now, respectively today.
    QCOMPARE(CalendarTest::itemsInCalendar(folderOf(m_work->identifier)),
             (QStringList{u"Soon|Project: Website\n|2009-03-18 all day"_s, u"Today|Project: Website\n|2009-03-15 all day"_s}));

    // Without any calendar: the "Calendar" alert, nothing made.
    QVERIFY(QDir(folderOf(m_work->identifier)).removeRecursively());
    QVERIFY(!list().makeiCalToDo());
    // The to-do command reports a missing calendar under another title than the event command, and
    // without a beep.
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Calendar"_s});
    QCOMPARE(m_fixture.alerts.beeps, 0);
}

void TestJobEventCalendar::presetOfTheSameName()
{
    const JobEventPtr copies = JobEventFactory::jobEventByType(
        JobEventGroupSpec::QuantityType, {{u"jobEventName"_s, u"Copies"_s}, {u"jobEventRate"_s, 3.0}, {u"tax1"_s, 7.0}, {u"taxable"_s, 1}});
    const JobEventPtr later
        = JobEventFactory::jobEventByType(JobEventGroupSpec::FlatRateType, {{u"jobEventName"_s, u"Copies"_s}, {u"jobEventRate"_s, 9.0}, {u"tax1"_s, 2.0}});
    CustomJobEvents::setCustomJobEvents({copies, later});

    // Of two presets of one name, the later wins, as in the calendar synchronisation.
    const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType, {{u"jobEventName"_s, u"Copies"_s}, {u"jobEventRate"_s, 50.0}});
    const JobEventPtr made = JobEventListController::setPropertiesForJobEventFromCustom(event);
    // The preset's type replaces the event's own as well as its rate and tax: a timed event at 50
    // becomes a flat rate one at 9.
    QCOMPARE(made->jobEventType(), int(JobEventGroupSpec::FlatRateType));
    QCOMPARE(made->jobEventRate(), 9.0);
    QCOMPARE(made->tax1(), 2.0f);
    QCOMPARE(made->jobEventName(), u"Copies"_s);

    const JobEventPtr other = JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType, {{u"jobEventName"_s, u"Other"_s}, {u"jobEventRate"_s, 50.0}});
    // With no preset of its name, the event comes back as it was passed in.
    QCOMPARE(JobEventListController::setPropertiesForJobEventFromCustom(other), other);
}

void TestJobEventCalendar::markedForTheNextSync()
{
    // The journal is declared before the hook that refers to it. Locals are destroyed in reverse
    // order, so the hook is taken out while the journal still exists.
    CalendarJournalHooks journal;
    ScopedHook<CalendarLinkHooks> installed(journal);
    const QString call = m_fixture.add(JobEventGroupSpec::TimedType, u"Call"_s);
    const QString fee = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);

    // The project has no calendar: nothing is kept.
    QVERIFY(select({call, fee}));
    list().markEventsAsNeedingToBeAddedToiCal();
    QVERIFY(!journal.findSyncRecordWithIdentifier(call));

    const auto link = std::make_shared<JUVCalendar>(m_work->identifier, u"Work"_s);
    JUVCalendarList::sharedCalendarList().addCalendar(link);
    list().currentProject()->setCalendar(link);
    // The link is saved through the service, so the stored project and the controller's current
    // project are each waited for before marking.
    QTRY_COMPARE(ProjectListController::projectForId(m_fixture.first)->calendarIdentifier(), m_work->identifier);
    QTRY_VERIFY(list().currentProject()->calendar());
    // Selected again because the event loop has run since, so the check does not depend on the
    // earlier selection surviving the project's change.
    QVERIFY(select({call, fee}));
    list().markEventsAsNeedingToBeAddedToiCal();
    const SyncRecordPtr record = journal.findSyncRecordWithIdentifier(call);
    QVERIFY(record);
    QCOMPARE(record->calendarIdentifier(), m_work->identifier);
    // Even in a linked project, the flat rate event gets no sync record; the timed one does.
    QVERIFY(!journal.findSyncRecordWithIdentifier(fee));
}

void TestJobEventCalendar::importFromCalendar()
{
    // Without calendar synchronisation there is nothing to import from.
    QVERIFY(!list().importiCal());
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Calendar"_s});

    // As the client program registers it.
    SubsystemEntries::shared().registerCalendarImport({&CalendarFileImport::jobEventsFromCalendar, &CalendarFileImport::toDosFromCalendar});
    // Only "Copies" has a preset. The event imported under that name should take the preset's
    // type, rate and tax, while "Meeting" keeps a rate and tax of 0.
    const JobEventPtr copies = JobEventFactory::jobEventByType(
        JobEventGroupSpec::QuantityType, {{u"jobEventName"_s, u"Copies"_s}, {u"jobEventRate"_s, 3.0}, {u"tax1"_s, 7.0}, {u"taxable"_s, 1}});
    CustomJobEvents::setCustomJobEvents({copies});
    for (const auto &[name, day] : {std::pair{u"Copies"_s, 5}, std::pair{u"Meeting"_s, 6}}) {
        CalendarItem item;
        item.summary = name;
        item.start = at(day, 9);
        item.end = at(day, 11);
        QVERIFY(CalendarStore::sharedCalendarStore().addItem(m_work->identifier, item));
    }
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Imported"_s);
    QVERIFY(select({group}));
    QVERIFY(list().importiCal());
    QTRY_COMPARE(JobEventListController::jobEventSpecForId(group)->children().size(), 2);
    QStringList made;
    for (const JobEventGroupSpecPtr &child : JobEventListController::jobEventSpecForId(group)->children())
        made.append(u"%1 %2 %3 %4"_s.arg(child->jobEventName()).arg(child->jobEventType()).arg(child->jobEventRate()).arg(child->tax1()));
    // Sorted so that the comparison does not depend on the order in which the children were added.
    made.sort();
    QCOMPARE(made, (QStringList{u"Copies 2 3 7"_s, u"Meeting 0 0 0"_s}));

    // A second import brings nothing twice.
    QVERIFY(list().importiCal());
    // The count is already 2, so a QTRY check would pass at once. Running the event loop for a
    // while gives duplicates time to arrive before counting.
    QTest::qWait(50);
    QCOMPARE(JobEventListController::jobEventSpecForId(group)->children().size(), 2);
}

void TestJobEventCalendar::calendarMenu()
{
    QVERIFY(CalendarStore::sharedCalendarStore().addCalendar(u"Home"_s));
    std::unique_ptr<QMenu> menu(list().iCalMenu());
    QStringList titles;
    for (const QAction *item : menu->actions())
        titles.append(item->text());
    QCOMPARE(titles,
             (QStringList{u"Make Calendar To Do"_s, u"Make Calendar Event"_s, u"Make Event For Project Due Date"_s, QString(), u"Calendar for Events"_s}));
    // Each command shows an image of its own.
    QList<QImage> images;
    // The first three entries are the commands with icons; the last one holds the submenu checked
    // further down.
    for (int item = 0; item < 3; ++item) {
        // Converted to images because QImage compares by content, so two icons drawn alike count
        // as the same even if they are separate objects.
        const QImage image = menu->actions().at(item)->icon().pixmap(16, 16).toImage();
        QVERIFY2(!image.isNull(), qPrintable(titles.at(item)));
        QVERIFY2(!images.contains(image), qPrintable(titles.at(item)));
        images.append(image);
    }
    QMenu *choice = menu->actions().constLast()->menu();
    QVERIFY(choice);
    QCOMPARE(choice->actions().size(), 2);
    // Picking a calendar keeps it.
    for (QAction *item : choice->actions()) {
        if (item->text() == u"Home"_s)
            item->trigger();
    }
    QCOMPARE(CalendarChoice::selectedCalendar(Defaults::standard())->title, u"Home"_s);
    // popup() returns at once, unlike exec(), so the test goes on and waits for the menu to show
    // before grabbing it.
    menu->popup(QPoint(40, 40));
    QTRY_VERIFY(menu->isVisible());
    grabLightAndDark(*menu, u"jobevent-calendarmenu"_s);
    choice->popup(QPoint(240, 40));
    QTRY_VERIFY(choice->isVisible());
    grabLightAndDark(*choice, u"jobevent-calendarchoice"_s);
}

void TestJobEventCalendar::twoCalendarsOfOneTitle()
{
    const auto other = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
    QVERIFY(other);
    const QList<CalendarStore::Calendar> calendars = CalendarStore::sharedCalendarStore().calendars();
    QCOMPARE(calendars.size(), 2);
    // Taken from the store's own listing rather than from m_work and the new calendar, because
    // "first of that title" means first in this order, which need not be the order of creation.
    const CalendarStore::Calendar first = calendars.at(0);
    const CalendarStore::Calendar second = calendars.at(1);
    Defaults &defaults = Defaults::standard();

    // A title kept before identifiers were names the first of that title, and is kept as
    // its identifier from then on.
    defaults.setValue(CalendarChoice::SelectedCalendarKey, u"Work"_s);
    // Reading the selection is what rewrites the key from title to identifier, so this call has to
    // come before the check of the stored value.
    QCOMPARE(CalendarChoice::selectedCalendar(defaults), first);
    QCOMPARE(defaults.stringForKey(CalendarChoice::SelectedCalendarKey), first.identifier);

    // The second of the title, picked in the menu, receives the items.
    std::unique_ptr<QMenu> menu(CalendarChoice::calendarMenu(defaults, nullptr));
    QCOMPARE(menu->actions().size(), 2);
    // The menu is built after the key was rewritten, so the check mark is on the first calendar
    // alone by identifier, not by the title both share.
    QVERIFY(menu->actions().at(0)->isChecked());
    menu->actions().at(1)->trigger();
    QCOMPARE(defaults.stringForKey(CalendarChoice::SelectedCalendarKey), second.identifier);
    const QString call = m_fixture.add(JobEventGroupSpec::TimedType, u"Call"_s, {{u"jobEventStartDate"_s, at(3, 9)}, {u"jobEventEndDate"_s, at(3, 10)}});
    QVERIFY(select({call}));
    QVERIFY(list().makeiCalEvent());
    QCOMPARE(CalendarTest::itemsInCalendar(folderOf(second.identifier)).size(), 1);
    QVERIFY(CalendarTest::itemsInCalendar(folderOf(first.identifier)).isEmpty());

    // A project linked to the first of the title sends its items there, whatever is chosen.
    CalendarJournalHooks journal;
    ScopedHook<CalendarLinkHooks> installed(journal);
    const auto link = std::make_shared<JUVCalendar>(first.identifier, u"Work"_s);
    JUVCalendarList::sharedCalendarList().addCalendar(link);
    list().currentProject()->setCalendar(link);
    QTRY_VERIFY(list().currentProject()->calendar());
    // The defaults still name the second calendar, so this shows the project's link taking
    // precedence over the menu's choice.
    QCOMPARE(list().actionCalendar(), first);
    QVERIFY(select({call}));
    QVERIFY(list().makeiCalToDo());
    // The to-do is the first calendar's only item, and the second still holds just the event made
    // earlier.
    QCOMPARE(CalendarTest::itemsInCalendar(folderOf(first.identifier)).size(), 1);
    QCOMPARE(CalendarTest::itemsInCalendar(folderOf(second.identifier)).size(), 1);
    QCOMPARE(m_fixture.alerts.beeps, 0);
}

// The menus and the list view need the application object this macro creates. The moc output is
// included below because the Q_OBJECT class is declared in a source file rather than a header.
QTEST_MAIN(TestJobEventCalendar)
#include "tst_jobeventcalendar.moc"
