/*
 * Works the calendar-sync sheet the way a user would, through its pop-ups, switch and buttons,
 * then compares the list's copy of the project, the service's copy and the calendar links. init
 * builds a running service, two calendars and one selected project, but leaves calendar sync's
 * links unregistered, so a test that wants the sheet calls registerLinks first. What OK sends can
 * reach the client's copy later, which is why many checks wait with the QTRY macros. The stores,
 * defaults, undo stack and hooks are shared by the whole process, so cleanup has to put them back
 * before the next test.
 */
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "calendar/CalendarJournalHooks.h"
#include "calendar/links/JUVCalendarList.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/SyncOptionsController.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/projects/ProjectFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace Qt::StringLiterals;

// The calendar-sync sheet of the selected project over calendar sync's real links and a
// calendar store on the test's folder, against the in-process service: what it offers,
// what OK stores and what a cancelled sheet leaves.
class TestProjectSyncOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void disabledUntilCalendarSyncRegisters();
    void choices_data();
    void choices();
    void refreshOffersNewCalendars();
    void restricted();
    void switchTurnsSyncOn_data();
    void switchTurnsSyncOn();
    void inspectorShowsCalendar();
    void gallery();

private:
    void registerLinks();
    // Looks the item up by object name on each call and gives null if the menu has none, so the
    // first test checks the pointer before using it.
    QAction *syncItem() const { return m_list->projectsMenu()->findChild<QAction *>(u"syncOptionsItem"_s); }
    // The service's copy of the project.
    ProjectSpecPtr stored() const { return NetClientController::sharedInstance().gateway().projectForProjectWithId(m_projectId); }

    // An optional, so that each init makes a new empty folder and cleanup removes it with its
    // contents.
    std::optional<QTemporaryDir> m_root;
    AnsweringAlerts m_alerts;
    // The hook is emplaced over m_alerts, so it is declared after it and released first. The
    // journal hook below stands in the same relation to m_journal.
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    CalendarJournalHooks m_journal;
    std::optional<ScopedHook<CalendarLinkHooks>> m_journalHook;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_list;
    QString m_projectId;
    QString m_work;
    QString m_home;
};

// The order matters: folders are set before the shared stores are reset, the hooks are in place
// before the controllers exist, and the project is made only once the service runs.
void TestProjectSyncOptions::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // A filter or sort order left in the defaults could hide or reorder the one project that the
    // tests expect to find first.
    for (const QString &key : {ProjectFilter::OptionsKey, ProjectListController::SortDescriptorKey})
        defaults.removeObjectForKey(key);
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    defaults.setValue(CalendarStore::kDirectoryDefaultsKey, m_root->filePath(u"Calendars"_s));
    // Reset only after the directory keys are written, so that the next use of the shared stores
    // starts from this test's folder and not from the one before.
    AddressBook::resetSharedAddressBook();
    CalendarStore::resetSharedCalendarStore();
    JUVCalendarList::resetShared();
    SubsystemEntries::resetShared();
    m_alerts = {};
    m_alertsHook.emplace(m_alerts);
    m_journalHook.emplace(m_journal);
    resetSharedUndoStack();
    const auto work = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
    const auto home = CalendarStore::sharedCalendarStore().addCalendar(u"Home"_s);
    // Both pointers are dereferenced next; a failed check leaves init here.
    QVERIFY(work && home);
    m_work = work->identifier;
    m_home = home->identifier;
    m_clients = std::make_unique<ClientListController>();
    m_list = std::make_unique<ProjectListController>();
    m_list->paneView()->resize(900, 400);
    m_list->paneView()->show();
    QVERIFY(ProjectsTest::startService(*m_clients));
    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    QVERIFY(smith);
    m_projectId = ProjectsTest::makeProject(smith->uniqueIdentifier(), {u"Roof"_s, u"7"_s, ProjectSpec::Open, QDateTime()});
    QVERIFY(!m_projectId.isEmpty());
    // The client has to be selected before its project can be listed, and the list must hold
    // exactly that one project before first() is taken from it.
    QVERIFY(m_clients->selectClientWithIdentifier(smith->uniqueIdentifier()));
    QCOMPARE(m_list->projects().size(), 1);
    QVERIFY(m_list->selectProject(m_list->projects().first()));
}

// Takes things down from the user interface inwards: sheet, list, clients, service, then the
// shared stores and hooks, with the folder last because the stores keep their files in it.
void TestProjectSyncOptions::cleanup()
{
    // Some tests end with the sheet still open. It is deleted while its list controller still
    // exists; deleting null is harmless when no sheet is open.
    delete m_list->syncOptionsSheet();
    m_list.reset();
    m_clients.reset();
    ProjectsTest::stopService();
    SubsystemEntries::resetShared();
    JUVCalendarList::resetShared();
    CalendarStore::resetSharedCalendarStore();
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    // restricted() changes these process-wide settings, and without this the tests after it would
    // be refused the sheet.
    InterfaceHooks::current().setPermissionSettings({});
    resetSharedUndoStack();
    m_journalHook.reset();
    m_alertsHook.reset();
    m_root.reset();
}

// The callback looks up the shared calendar list when it is called, not when it is registered, so
// it holds no reference to a list that a reset could replace.
void TestProjectSyncOptions::registerLinks()
{
    // As the program registers calendar sync's links.
    SubsystemEntries::shared().registerCalendarLinks([] { return JUVCalendarList::sharedCalendarList().refreshFromStore(); });
}

void TestProjectSyncOptions::disabledUntilCalendarSyncRegisters()
{
    QVERIFY(syncItem());
    QVERIFY(!syncItem()->isEnabled());
    // A refused request shows up in three ways: the call returns false, one beep is counted and no
    // sheet exists.
    QVERIFY(!m_list->showSyncOptions());
    QCOMPARE(m_alerts.beeps, 1);
    QVERIFY(!m_list->syncOptionsSheet());
    registerLinks();
    // No aboutToShow is emitted since the registration, so registering alone has to enable the
    // item. The change of selection below is followed by the signal.
    QVERIFY(syncItem()->isEnabled());
    // Nothing selected: nothing to set up.
    m_list->tableView()->clearSelection();
    Q_EMIT m_list->projectsMenu()->aboutToShow();
    QVERIFY(!syncItem()->isEnabled());
    QVERIFY(!m_list->showSyncOptions());
    QCOMPARE(m_alerts.beeps, 2);
}

// The three endings differ only in how the sheet is closed. Cancel and Escape must leave the same
// state, so they share applied = false.
void TestProjectSyncOptions::choices_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("applied");

    QTest::newRow("OK") << u"ok"_s << true;
    QTest::newRow("Cancel") << u"cancel"_s << false;
    QTest::newRow("Escape") << u"escape"_s << false;
}

// The sheet offers the store's calendars with none chosen for a project without one; the
// choices reach the project and the links only on OK, and the direction's edit is undone.
void TestProjectSyncOptions::choices()
{
    QFETCH(QString, ending);
    QFETCH(bool, applied);

    registerLinks();
    QVERIFY(m_list->showSyncOptions());
    SyncOptionsController *sheet = m_list->syncOptionsSheet();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->calendarPopUp()->count(), 2);
    // An index of -1 is a combo box with no current entry, so the sheet does not suggest the first
    // calendar as if it were already chosen.
    QCOMPARE(sheet->calendarPopUp()->currentIndex(), -1);
    QCOMPARE(sheet->syncDirection(), int(SyncOptionsController::BothWays));
    // Entries are found by calendar identifier, so the test depends on neither the titles nor the
    // order of the pop-up.
    sheet->calendarPopUp()->setCurrentIndex(sheet->calendarPopUp()->findData(m_home));
    sheet->directionPopUp()->setCurrentIndex(sheet->directionPopUp()->findData(int(SyncOptionsController::ToCalendar)));
    auto *buttons = sheet->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    if (ending == u"ok"_s)
        buttons->button(QDialogButtonBox::Ok)->click();
    else if (ending == u"cancel"_s)
        buttons->button(QDialogButtonBox::Cancel)->click();
    else
        QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!m_list->syncOptionsSheet());

    // The client's copy and the service's are checked apart, since a change could be shown in the
    // list without having been sent.
    const ProjectSpecPtr shown = ProjectListController::projectForId(m_projectId);
    QVERIFY(shown);
    const ProjectSpecPtr service = stored();
    QVERIFY(service);
    const JUVCalendarPtr home = JUVCalendarList::sharedCalendarList().calendarWithId(m_home);
    QVERIFY(home);
    if (!applied) {
        QVERIFY(shown->calendarIdentifier().isEmpty());
        QVERIFY(service->calendarIdentifier().isEmpty());
        QCOMPARE(service->syncDirection(), 0);
        QVERIFY(home->projectIds().isEmpty());
        // Dismissing the sheet is no error, so it must not beep.
        QCOMPARE(m_alerts.beeps, 0);
        return;
    }
    QCOMPARE(shown->calendarIdentifier(), m_home);
    QCOMPARE(service->calendarIdentifier(), m_home);
    QCOMPARE(home->projectIds(), QStringList{m_projectId});
    // The direction is waited for in the client's copy, and only then is the service's copy
    // compared.
    QTRY_COMPARE(ProjectListController::projectForId(m_projectId)->syncDirection(), int(SyncOptionsController::ToCalendar));
    QCOMPARE(stored()->syncDirection(), int(SyncOptionsController::ToCalendar));
    // The links reached their file.
    JUVCalendarList reread(QFileInfo(JUVCalendarList::sharedCalendarList().savePath()).path());
    // A second list object reads the same folder, so links held only in memory by the shared list
    // would fail here.
    QVERIFY(reread.loadFromDisk());
    QVERIFY(reread.calendarWithId(m_home));
    QCOMPARE(reread.calendarWithId(m_home)->projectIds(), QStringList{m_projectId});

    QCOMPARE(sharedUndoStack().undoText(), u"Project Change"_s);
    // The undo takes back the direction only: ToCalendar becomes BothWays again, while the
    // reopened sheet below still has m_home as its calendar.
    sharedUndoStack().undo();
    QTRY_COMPARE(ProjectListController::projectForId(m_projectId)->syncDirection(), int(SyncOptionsController::BothWays));
    QCOMPARE(stored()->syncDirection(), int(SyncOptionsController::BothWays));

    // Opened again, the sheet shows what the project has now.
    QVERIFY(m_list->showSyncOptions());
    QCOMPARE(m_list->syncOptionsSheet()->calendarPopUp()->currentData().toString(), m_home);
}

void TestProjectSyncOptions::refreshOffersNewCalendars()
{
    registerLinks();
    QVERIFY(m_list->showSyncOptions());
    SyncOptionsController *sheet = m_list->syncOptionsSheet();
    sheet->calendarPopUp()->setCurrentIndex(sheet->calendarPopUp()->findData(m_work));
    const auto travel = CalendarStore::sharedCalendarStore().addCalendar(u"Travel"_s);
    QVERIFY(travel);
    // Adding to the store does not change an open sheet. The count stays at 2 until Refresh is
    // clicked and then becomes 3.
    QCOMPARE(sheet->calendarPopUp()->count(), 2);
    sheet->refreshButton()->click();
    QCOMPARE(sheet->calendarPopUp()->count(), 3);
    QVERIFY(sheet->calendarPopUp()->findData(travel->identifier) >= 0);
    // The calendar chosen before stays chosen.
    QCOMPARE(sheet->calendarPopUp()->currentData().toString(), m_work);
}

void TestProjectSyncOptions::restricted()
{
    registerLinks();
    // The links are registered first, so the refusal can come only from the permission settings
    // and not from missing calendar sync. It is told by an alert title where the other refusals
    // beep.
    InterfaceHooks::current().setPermissionSettings({{u"editProjects"_s, true}});
    QVERIFY(!m_list->showSyncOptions());
    QCOMPARE(m_alerts.titles, QStringList{u"Restricted Permission"_s});
    QVERIFY(!m_list->syncOptionsSheet());
}

void TestProjectSyncOptions::switchTurnsSyncOn_data()
{
    QTest::addColumn<bool>("syncingBefore");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<bool>("chooseCalendar");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("notifications");
    // A row reads: syncing before, switch set on, calendar chosen, closed with OK, notifications
    // expected. Here a project that did not sync is switched on with a calendar, and one is
    // posted.
    QTest::newRow("switched on with a calendar") << false << true << true << true << 1;
    QTest::newRow("switched on, cancelled") << false << true << true << false << 0;
    QTest::newRow("calendar chosen while syncing") << true << true << true << true << 1;
    // Syncing ends and no calendar is chosen, so there is no first sync to ask about and the count
    // stays 0.
    QTest::newRow("switched off") << true << false << false << true << 0;
}

// OK sends the switch with the calendar; a project that syncs with a calendar then asks
// its first-sync question once, whatever changed.
void TestProjectSyncOptions::switchTurnsSyncOn()
{
    QFETCH(bool, syncingBefore);
    QFETCH(bool, switchOn);
    QFETCH(bool, chooseCalendar);
    QFETCH(bool, ok);
    QFETCH(int, notifications);
    registerLinks();
    if (syncingBefore) {
        // Syncing is set straight through the gateway, and the client's copy is waited for because
        // the sheet opened below must already show the switch on.
        QVERIFY(NetClientController::sharedInstance().gateway().projectWithId(m_projectId, stored()->clientIdentifier(), true, u"syncWithiCal"_s));
        QTRY_VERIFY(ProjectListController::projectForId(m_projectId)->syncWithiCal());
    }
    int posted = 0;
    QObject observer;
    // Observed only after the setup above, so that a notification caused by turning syncing on
    // there is not counted. The counter is declared before the observer and therefore outlives it.
    NotificationCenter::defaultCenter().addObserver(&observer, ProjectSpec::SyncRelatedValueDidChangeNotification, nullptr,
                                                    [&posted](const Notification &) { ++posted; });
    QVERIFY(m_list->showSyncOptions());
    SyncOptionsController *sheet = m_list->syncOptionsSheet();
    QCOMPARE(sheet->syncWithCalendar(), syncingBefore);
    sheet->syncSwitch()->setChecked(switchOn);
    if (chooseCalendar)
        sheet->calendarPopUp()->setCurrentIndex(sheet->calendarPopUp()->findData(m_work));
    sheet->findChild<QDialogButtonBox *>()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!m_list->syncOptionsSheet());
    // A fixed wait, because QTRY_COMPARE would stop at the first match: it would miss a second
    // notification where 1 is expected and pass at once where 0 is.
    QTest::qWait(1'200);
    QCOMPARE(posted, notifications);
    // Cancel must keep the old value: in the cancelled row the switch was set on, yet false is
    // expected. The calendar below follows the same rule and also stays empty when none was
    // chosen.
    QCOMPARE(stored()->syncWithiCal(), ok ? switchOn : syncingBefore);
    QCOMPARE(stored()->calendarIdentifier(), ok && chooseCalendar ? m_work : QString());
}

void TestProjectSyncOptions::inspectorShowsCalendar()
{
    registerLinks();
    QVERIFY(m_list->showSyncOptions());
    SyncOptionsController *sheet = m_list->syncOptionsSheet();
    sheet->calendarPopUp()->setCurrentIndex(sheet->calendarPopUp()->findData(m_home));
    sheet->syncSwitch()->setChecked(true);
    sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!m_list->syncOptionsSheet());
    // The inspector is opened only after the client's copy has the switch, so that its label can
    // be compared without waiting.
    QTRY_VERIFY(ProjectListController::projectForId(m_projectId)->syncWithiCal());
    QVERIFY(m_list->getInfo());
    ProjectInspectorView *inspector = m_list->inspectorView();
    QVERIFY(inspector);
    QCOMPARE(inspector->calendarLabel()->text(), u"Home, synced"_s);
    QVERIFY(inspector->syncOptionsButton()->isEnabled());
    grabLightAndDark(*m_list->inspectorWindow(), u"projectinspector-calendar"_s);
    // The inspector's button must open the same sheet as the menu item, filled with the stored
    // switch and calendar.
    inspector->syncOptionsButton()->click();
    QTRY_VERIFY(m_list->syncOptionsSheet());
    QVERIFY(m_list->syncOptionsSheet()->syncWithCalendar());
    QCOMPARE(m_list->syncOptionsSheet()->calendarPopUp()->currentData().toString(), m_home);
}

// Only takes pictures of a filled-in sheet. It is not closed here; cleanup deletes it.
void TestProjectSyncOptions::gallery()
{
    registerLinks();
    QVERIFY(m_list->showSyncOptions());
    SyncOptionsController *sheet = m_list->syncOptionsSheet();
    sheet->calendarPopUp()->setCurrentIndex(sheet->calendarPopUp()->findData(m_work));
    sheet->syncSwitch()->setChecked(true);
    grabLightAndDark(*sheet, u"projectsyncoptions"_s);
}

QTEST_MAIN(TestProjectSyncOptions)
#include "tst_projectsyncoptions.moc"
