/*
 * Drives a live job event list and checks what its outline, registry, inspector and settings hold
 * afterwards. init() builds a clean world of one client with two projects, and cleanup() takes it
 * down in reverse. Events reach the list by two paths: addEvent() asks the service's gateway,
 * whose answer is awaited with the QTRY macros, while copyOf() makes a copy that a test hands
 * straight to the list's push methods and checks at once. Both paths make the identifier from the
 * name plus "-id", so a repeated name means the same event. choose() comes before pushes, because
 * the list refuses inserts for a project it does not show.
 */
#include "JobEventsTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/drawing/Drawing.h"
#include "controls/editors/ZYRRaisedTextEditor.h"
#include "controls/lists/JobEventOutlineView.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventInspectorView.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A moment in March 2009, in local time. The day must lie in 1 to 31, or the date is invalid.
// Tests that care only about order give the day and let the hour default to nine.
QDateTime at(int day, int hour = 9)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, 0));
}

// The shown rows by name, top level in order, a group's children in brackets.
QString rows(const JobEventListController &list)
{
    // Children order is part of the text, so one comparison covers membership, nesting and order:
    // "A,G[G1,G3]" is two top rows, the second with two children.
    return JobEventsTest::outline(list.jobEvents());
}

// A copy as the service would send it, made from a stored event with these values.
JobEventGroupSpecPtr copyOf(int type, const QString &name, const QVariantMap &values = {})
{
    // The name and identifier go in after the given values and so override any in them.
    // copyOf(type, "Fee") is known as "Fee-id" from then on, and a second call with "Fee" makes a
    // newer copy of the same event, which is how the replace tests work.
    QVariantMap dictionary = values;
    dictionary.insert(u"jobEventName"_s, name);
    dictionary.insert(u"uniqueIdentifier"_s, QString(name + u"-id"_s));
    const JobEventPtr event = JobEventFactory::jobEventByType(type, dictionary);
    // Each call gives a new object. Tests compare such pointers to tell whether the list holds the
    // pushed copy itself or an older one with the same identifier.
    return jobEventSpec(*event);
}

} // namespace

// The job event list over the real in-process service: the project chosen in the project
// list, sorting by header clicks kept in the settings, the colour and font rules, the
// pushes with a running copy, the remembered selection and open groups, with PNG grabs.
class TestJobEventListController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheChosenProject();
    void sorting_data();
    void sorting();
    void storedOrderOfAnotherForm_data();
    void storedOrderOfAnotherForm();
    void colours_data();
    void colours();
    void boldGroupWithRunningChild();
    void headers();
    void insertPushes();
    void batchIsOneChange();
    void removePushes();
    void replacePushes();
    void selectionAndExpansionPerProject();
    void registryHoldsTheShownProjectOnly();
    void permissions_data();
    void permissions();
    void presetsFromTheMenu();
    void inspectorFields();
    void timelineMarks();
    void randomPushes_data();
    void randomPushes();
    void gallery();

private:
    // Stores an event through the service and returns its identifier, or an empty string when the
    // gateway refuses it. It may switch the shown project as a side effect.
    QString addEvent(const QString &projectId, int type, const QString &name, const QDateTime &start, const QString &parentId = {},
                     const QVariantMap &values = {});
    // Selects the project in the project list and waits until the event list follows.
    void choose(const QString &projectId);

    // Optional, like the clock and the hooks, so that init() can build each one afresh for a test
    // and cleanup() can end it at a chosen point.
    std::optional<QTemporaryDir> m_root;
    // Declared ahead of its hook because the hook is built from a reference to it. Members are
    // destroyed in reverse order, so the hook goes first even without cleanup().
    std::optional<FixedClock> m_clock;
    std::optional<ScopedHook<Clock>> m_clockHook;
    // Plain member, assigned anew in init() so that one test's alerts do not carry over to the
    // next.
    AnsweringAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    // The shell's hooks, which ask the registered panes.
    ShellInterfaceHooks m_shellHooks;
    // Holds the installation of m_shellHooks. While it is set, a call through
    // InterfaceHooks::current() is meant to reach the shell's hooks.
    std::optional<ScopedHook<InterfaceHooks>> m_shellHooksHook;
    // The three controllers are created in this order and released in the opposite one, the
    // clients last.
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_projects;
    std::unique_ptr<JobEventListController> m_list;
    // Attached to m_list's model, so it must be reset before the list and made again whenever a
    // test replaces the list.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Identifiers of the client and of its two projects, "Website" and "Brochure". Most tests push
    // to m_first and use m_second as the other project.
    QString m_client;
    QString m_first;
    QString m_second;
};

void TestJobEventListController::init()
{
    // A new temporary directory for each test. It must exist before the settings below can point
    // at it.
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // These settings would outlast a test: the sort order, the saved columns, the permission rules
    // and the project list's order. They are removed before a controller is made, so that each
    // list starts from its defaults.
    for (const QString &key : {ProjectSpec::JobEventsSortDescriptorsKey, u"ZYRTableView Persistent Columns SavedJobEventOutlineView"_s, u"permissionSettings"_s,
                               ProjectListController::SortDescriptorKey})
        defaults.removeObjectForKey(key);
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    // The shared address book is dropped after its directory setting changes, so that an instance
    // from an earlier test does not go on with that test's directory.
    AddressBook::resetSharedAddressBook();
    // Noon on 15 March 2009. The clock is filled before the hook that refers to it.
    m_clock.emplace(at(15, 12));
    m_clockHook.emplace(*m_clock);
    m_alerts = {};
    m_alertsHook.emplace(m_alerts);
    m_shellHooksHook.emplace(m_shellHooks);
    m_clients = std::make_unique<ClientListController>();
    m_projects = std::make_unique<ProjectListController>();
    m_list = std::make_unique<JobEventListController>();
    // With the QtTest mode a broken model rule, such as a wrong parent or a row count that
    // disagrees with the signals, fails the running test directly.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(ProjectsTest::startService(*m_clients));
    const auto client = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    QVERIFY(client);
    m_client = client->uniqueIdentifier();
    ProjectsTest::Values first;
    first.name = u"Website"_s;
    first.start = at(1);
    ProjectsTest::Values second;
    second.name = u"Brochure"_s;
    second.start = at(2);
    m_first = ProjectsTest::makeProject(m_client, first);
    m_second = ProjectsTest::makeProject(m_client, second);
    // An empty identifier means the project was not made. Stopping here keeps the cause visible
    // instead of failing later in choose().
    QVERIFY(!m_first.isEmpty() && !m_second.isEmpty());
    m_projects->setCurrentClients({ClientListController::clientSpecForId(m_client)});
    // Waits for both projects to reach the project list, since choose() looks them up by
    // identifier there.
    QTRY_COMPARE(m_projects->projects().size(), 2);
}

void TestJobEventListController::cleanup()
{
    // The tester watches the list's model, so it goes before the list that owns the model's
    // lifetime.
    m_tester.reset();
    m_list.reset();
    m_projects.reset();
    m_clients.reset();
    // Stopped after the controllers are gone, so none of them is left to receive a late answer.
    ProjectsTest::stopService();
    JobEventListController::resetRegistry();
    // The stored events' table outlives the service; each test names its events afresh.
    JobEventGroup::removeAllJobEvents();
    // Clears the rules that permissions() sets. It comes before the hooks are reset, so the empty
    // rules take the same way as the full ones did.
    InterfaceHooks::current().setPermissionSettings({});
    m_shellHooksHook.reset();
    m_alertsHook.reset();
    m_clockHook.reset();
    // Comes last: removing the directory deletes the folder that the data and contacts settings
    // point at, while the steps above may still need it.
    m_root.reset();
}

QString TestJobEventListController::addEvent(const QString &projectId, int type, const QString &name, const QDateTime &start, const QString &parentId,
                                             const QVariantMap &values)
{
    // The service answers the list that shows the project.
    if (!m_list->currentProject() || m_list->currentProject()->uniqueIdentifier() != projectId)
        choose(projectId);
    // The fixed keys are inserted after the copy and win over the caller's values, so name,
    // identifier and start date cannot be overridden through the map.
    QVariantMap dictionary = values;
    const QString id = name + u"-id"_s;
    dictionary.insert(u"jobEventName"_s, name);
    dictionary.insert(u"uniqueIdentifier"_s, id);
    dictionary.insert(u"jobEventStartDate"_s, start);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // The identifier was chosen here and not by the service, so a successful call can return it
    // without reading anything back. Callers use the result as a parentId.
    return gateway.insertJobEventOfTypeOnServer(type, dictionary, parentId, projectId) ? id : QString();
}

void TestJobEventListController::choose(const QString &projectId)
{
    // A failed check leaves only this helper. The test is still marked as failed, but the caller's
    // next line runs.
    QVERIFY(m_projects->selectProject(ProjectListController::projectForId(projectId)));
    // The event list follows the project list on its own, perhaps not within the call, hence the
    // retry. Its events can arrive later still, so tests that added events through the service
    // wait for rows() as well.
    QTRY_VERIFY(m_list->currentProject() && m_list->currentProject()->uniqueIdentifier() == projectId);
}

void TestJobEventListController::showsTheChosenProject()
{
    // Constructing the list is enough to register it as the pane for its role. The shell's hooks
    // find it this way.
    QVERIFY(PaneRegistry::shared().pane(PaneRegistry::Role::JobEventList) == m_list.get());
    QVERIFY(!addEvent(m_first, JobEventGroupSpec::TimedType, u"Layout"_s, at(5)).isEmpty());
    QVERIFY(!addEvent(m_first, JobEventGroupSpec::TimedType, u"Copy"_s, at(3)).isEmpty());
    const QString group = addEvent(m_first, JobEventGroupSpec::GroupType, u"Phase"_s, at(4));
    QVERIFY(!addEvent(m_first, JobEventGroupSpec::FlatRateType, u"Fee"_s, at(6), group).isEmpty());
    QVERIFY(!addEvent(m_first, JobEventGroupSpec::QuantityType, u"Parts"_s, at(4), group).isEmpty());
    // Adding to the second project also switches the list to it, so the choose() below is a real
    // change of project and must load the first one again.
    QVERIFY(!addEvent(m_second, JobEventGroupSpec::TimedType, u"Print"_s, at(7)).isEmpty());
    // Made only now, so the changes caused by adding the events are not counted.
    QSignalSpy count(m_list.get(), &JobEventListController::countOfJobEventsChanged);

    choose(m_first);
    // By start date, smallest first, the first launch's order; children likewise.
    QTRY_COMPARE(rows(*m_list), u"Copy,Phase[Parts,Fee],Layout"_s);
    // Counts top-level events: Copy, Phase and Layout. Phase's two children are not included.
    QCOMPARE(m_list->countOfJobEvents(), 3);
    QVERIFY(!count.isEmpty());
    QCOMPARE(m_list->outlineView()->emptyMessage(), u"Double Click\nto Add a Job Event"_s);
    QCOMPARE(m_list->outlineView()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // What the shell's hooks ask of the list.
    const InterfaceHooks &hooks = *m_list->interfaceHooks();
    QCOMPARE(hooks.jobEventListJobEvents().size(), 3);
    // Fee is a child, so the entry is looked up among all shown copies and not just the top level.
    QCOMPARE(hooks.jobEventListEntry(u"Fee-id"_s)->jobEventName(), u"Fee"_s);
    QCOMPARE(hooks.jobEventListCurrentProject()->uniqueIdentifier(), m_first);
    QCOMPARE(JobEventListController::jobEventSpecForId(u"Parts-id"_s)->parent()->uniqueIdentifier(), group);

    choose(m_second);
    QTRY_COMPARE(rows(*m_list), u"Print"_s);
    // The project left takes its copies out of the registry.
    QVERIFY(!JobEventListController::jobEventSpecForId(u"Copy-id"_s));
    // Without clients the project list has nothing to select, and the event list must let go of
    // its project too.
    m_projects->setCurrentClients({});
    QTRY_VERIFY(!m_list->currentProject());
    QCOMPARE(m_list->countOfJobEvents(), 0);
    // The text depends on whether a project is shown. The shorter one was expected above although
    // rows were present.
    QCOMPARE(m_list->outlineView()->emptyMessage(), u"Select Project\nand Double Click\nto Add a Job Event"_s);
}

// Each row gives the header clicks in turn, the resulting order, the arrow and the descriptors
// kept in the settings. The three events are set up in sorting().
void TestJobEventListController::sorting_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QVariantList>("stored");
    const QVariantMap startUp{{u"key"_s, u"jobEventStartDate"_s}, {u"ascending"_s, true}};
    const QVariantMap startDown{{u"key"_s, u"jobEventStartDate"_s}, {u"ascending"_s, false}};
    const QVariantMap modifiedUp{{u"key"_s, u"lastModifiedDate"_s}, {u"ascending"_s, true}};
    const QVariantMap modifiedDown{{u"key"_s, u"lastModifiedDate"_s}, {u"ascending"_s, false}};
    // Letter case is ignored: by character code "Beta" would come before "alpha".
    QTest::newRow("name") << QStringList{u"jobEventName"_s} << u"alpha,Beta,gamma"_s << int(Qt::AscendingOrder)
                          << QVariantList{QVariantMap{{u"key"_s, u"jobEventName"_s}, {u"ascending"_s, true}}};
    // A second click on the leading column turns the order round.
    QTest::newRow("name twice") << QStringList{u"jobEventName"_s, u"jobEventName"_s} << u"gamma,Beta,alpha"_s << int(Qt::DescendingOrder)
                                << QVariantList{QVariantMap{{u"key"_s, u"jobEventName"_s}, {u"ascending"_s, false}}};
    // Start date ascending is the default, so the first click on that column already reverses it:
    // days 7, 5, 3 give gamma, alpha, Beta. The modified date is stored as a second key with the
    // same direction.
    QTest::newRow("start date again") << QStringList{u"jobEventStartDate"_s} << u"gamma,alpha,Beta"_s << int(Qt::DescendingOrder)
                                      << QVariantList{startDown, modifiedDown};
    // After the name column led, a click on the start date starts ascending again instead of
    // flipping the default: days 3, 5, 7.
    QTest::newRow("name, then start date") << QStringList{u"jobEventName"_s, u"jobEventStartDate"_s} << u"Beta,alpha,gamma"_s << int(Qt::AscendingOrder)
                                           << QVariantList{startUp, modifiedUp};
    // Hours as numbers: ten comes after two.
    QTest::newRow("time") << QStringList{u"jobEventTime"_s} << u"Beta,gamma,alpha"_s << int(Qt::AscendingOrder)
                          << QVariantList{QVariantMap{{u"key"_s, u"jobEventTime"_s}, {u"ascending"_s, true}}};
    // Compared as numbers: 9.5, 50, 100000.01. Compared as text, the largest rate would come
    // first.
    QTest::newRow("rate") << QStringList{u"jobEventRate"_s} << u"gamma,alpha,Beta"_s << int(Qt::AscendingOrder)
                          << QVariantList{QVariantMap{{u"key"_s, u"jobEventRate"_s}, {u"ascending"_s, true}}};
}

void TestJobEventListController::sorting()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, listed);
    QFETCH(int, arrow);
    QFETCH(QVariantList, stored);
    // The values are picked so that the columns disagree: alpha has the longest time, Beta the
    // earliest start and the highest rate, gamma the latest start and the lowest rate.
    addEvent(m_first, JobEventGroupSpec::TimedType, u"alpha"_s, at(5), {}, {{u"jobEventRate"_s, 50.0}, {u"hours"_s, 10}});
    addEvent(m_first, JobEventGroupSpec::TimedType, u"Beta"_s, at(3), {}, {{u"jobEventRate"_s, 100000.01}, {u"minutes"_s, 50}});
    addEvent(m_first, JobEventGroupSpec::TimedType, u"gamma"_s, at(7), {}, {{u"jobEventRate"_s, 9.5}, {u"hours"_s, 2}});
    m_list->refreshJobEvents();
    // The default order must be in place before the clicks, because what a click does depends on
    // the column that leads at that moment.
    QTRY_COMPARE(rows(*m_list), u"Beta,alpha,gamma"_s);
    QHeaderView *header = m_list->outlineView()->header();
    // The header's signal is emitted directly, which takes the list through its own click handling
    // without a shown window or mouse events.
    for (const QString &identifier : std::as_const(clicks))
        header->sectionClicked(JobEventListModel::columnForIdentifier(identifier));
    QCOMPARE(rows(*m_list), listed);
    // The first name is read through the model too, so the view's order is checked along with the
    // list's.
    QCOMPARE(m_list->model()->index(0, JobEventListModel::NameColumn).data().toString(), listed.section(u',', 0, 0));
    QCOMPARE(int(header->sortIndicatorOrder()), arrow);
    // The arrow belongs to the column clicked last, even when the stored order has a second key.
    QCOMPARE(header->sortIndicatorSection(), JobEventListModel::columnForIdentifier(clicks.last()));
    QCOMPARE(Defaults::standard().objectForKey(ProjectSpec::JobEventsSortDescriptorsKey).toList(), stored);

    // The order survives a restart.
    m_tester.reset();
    // Released before the new list is made. A plain assignment would construct the new list while
    // the old one is still alive and registered.
    m_list.reset();
    m_list = std::make_unique<JobEventListController>();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The new list is given the project directly, without a change of selection in the project
    // list.
    m_list->setCurrentProject(ProjectListController::projectForId(m_first), true);
    QTRY_COMPARE(rows(*m_list), listed);
    QCOMPARE(int(m_list->outlineView()->header()->sortIndicatorOrder()), arrow);
}

// Values that are not a list of descriptors with a known column. The two list rows ask for a
// descending order, so a direction taken from a rejected entry would show up in the comparison.
void TestJobEventListController::storedOrderOfAnotherForm_data()
{
    QTest::addColumn<QVariant>("stored");
    // The length is given because the bytes are data, not text: eleven letters and four more bytes
    // make 15.
    QTest::newRow("archived data") << QVariant(QByteArray("streamtyped\x81\xe8\x03\x84", 15));
    QTest::newRow("a dictionary") << QVariant(QVariantMap{{u"key"_s, u"jobEventName"_s}});
    QTest::newRow("no key") << QVariant(QVariantList{QVariantMap{{u"ascending"_s, false}}});
    QTest::newRow("a key of no column") << QVariant(QVariantList{QVariantMap{{u"key"_s, u"system"_s}, {u"ascending"_s, false}}});
}

void TestJobEventListController::storedOrderOfAnotherForm()
{
    QFETCH(QVariant, stored);
    m_tester.reset();
    m_list.reset();
    // Written while no list exists, so the new list meets the foreign value when it is constructed
    // and an old list cannot overwrite it.
    Defaults::standard().setValue(ProjectSpec::JobEventsSortDescriptorsKey, stored);
    m_list = std::make_unique<JobEventListController>();
    // The same default as without a setting: both dates ascending, the start date leading.
    const QList<JobEventListController::SortDescriptor> expected{{u"jobEventStartDate"_s, true}, {u"lastModifiedDate"_s, true}};
    QCOMPARE(m_list->sortDescriptors(), expected);
}

// "name" and "earnings" name the kind of colour expected in those two columns: plain, muted, red
// or orange. The kinds are turned into measurable limits in colours().
void TestJobEventListController::colours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("earnings");
    QTest::newRow("billable") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"jobEventRate"_s, 10.0}} << u"plain"_s << u"plain"_s;
    QTest::newRow("paid") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"jobEventPaid"_s, 1}} << u"muted"_s << u"muted"_s;
    // Both reasons for fading together still give the same grey.
    QTest::newRow("paid and non-billable") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"jobEventPaid"_s, 1}, {u"nonBillable"_s, 1}} << u"muted"_s
                                           << u"muted"_s;
    QTest::newRow("checked out") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"checkedout"_s, true}} << u"muted"_s << u"muted"_s;
    QTest::newRow("non-billable") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"nonBillable"_s, 1}} << u"muted"_s << u"muted"_s;
    QTest::newRow("negative") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"jobEventRate"_s, -20.0}} << u"red"_s << u"red"_s;
    // A discount marks the amount alone, so this is the row where the two columns differ.
    QTest::newRow("discounted") << int(JobEventGroupSpec::FlatRateType) << QVariantMap{{u"jobEventRate"_s, 20.0}, {u"discounted"_s, 1}} << u"plain"_s
                                << u"orange"_s;
    // A payment counts against the project: red, but never orange.
    QTest::newRow("discounted payment") << int(JobEventGroupSpec::PaymentType) << QVariantMap{{u"jobEventRate"_s, 20.0}, {u"discounted"_s, 1}} << u"red"_s
                                        << u"red"_s;
}

// Each row's colour by kind under the light and the dark palette: greys fade the palette's
// text, red and orange keep their hue, and each stands out from the list's ground by 4.5:1.
void TestJobEventListController::colours()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, values);
    QFETCH(QString, name);
    QFETCH(QString, earnings);
    choose(m_first);
    QTRY_VERIFY(m_list->currentProject());
    // Pushed straight to the list, which keeps the row free of anything the service would fill in.
    QVERIFY(m_list->insertInJobEvents(copyOf(type, u"Row"_s, values), QString(), -1, m_first, false));
    // The index stays usable through both palettes because no row is added or moved in between.
    const QModelIndex row = m_list->model()->index(0, JobEventListModel::NameColumn);
    const QPalette original = QApplication::palette();
    // The same row is read under both palettes without a new push, so the model has to work out
    // its colours from the palette in force when it is asked.
    for (const auto &[paletteName, palette] : {std::pair{"light", Gallery::lightPalette()}, std::pair{"dark", Gallery::darkPalette()}}) {
        QApplication::setPalette(palette);
        const QColor text = palette.color(QPalette::Text);
        const QColor ground = palette.color(QPalette::Base);
        for (const auto &[cell, kind] : {std::pair{row, name}, std::pair{row.siblingAtColumn(JobEventListModel::EarningsColumn), earnings}}) {
            const QVariant shown = cell.data(Qt::ForegroundRole);
            const QString where = u"%1, column %2: %3"_s.arg(QString::fromLatin1(paletteName)).arg(cell.column()).arg(kind);
            // A plain cell returns no colour at all and leaves the choice to the view. Returning
            // the text colour explicitly would fail here.
            if (kind == u"plain"_s) {
                QVERIFY2(!shown.isValid(), qPrintable(where));
                continue;
            }
            const QColor colour = shown.value<QColor>();
            QVERIFY2(colour.isValid() && colour != text, qPrintable(where));
            // The measured contrast is added to the message, as the limit alone would not tell how
            // far off a colour is.
            QVERIFY2(Drawing::contrast(colour, ground) >= 4.5, qPrintable(where + u" %1"_s.arg(Drawing::contrast(colour, ground))));
            // Muted means nearly without colour, saturation under 20 of 255, and weaker against
            // the ground than normal text. For the others the hue decides, within 6 degrees: 0 to
            // 6 passes as red, 24 to 36 as orange.
            if (kind == u"muted"_s)
                QVERIFY2(colour.hsvSaturation() < 20 && Drawing::contrast(colour, ground) < Drawing::contrast(text, ground), qPrintable(where));
            else
                QVERIFY2(qAbs(colour.hsvHue() - (kind == u"red"_s ? 0 : 30)) <= 6, qPrintable(where + u" hue %1"_s.arg(colour.hsvHue())));
        }
    }
    // The palette belongs to the whole application, so the original is put back for the rows and
    // tests that follow.
    QApplication::setPalette(original);
    QVERIFY(!row.data(Qt::FontRole).value<QFont>().bold());
}

void TestJobEventListController::boldGroupWithRunningChild()
{
    choose(m_first);
    // Both pointers are kept, since the test changes the child after it has been pushed.
    const JobEventGroupSpecPtr group = copyOf(JobEventGroupSpec::GroupType, u"Phase"_s);
    const JobEventGroupSpecPtr child = copyOf(JobEventGroupSpec::TimedType, u"Work"_s);
    QVERIFY(m_list->insertInJobEvents(group, QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(child, u"Phase-id"_s, -1, m_first, false));
    const QModelIndex groupRow = m_list->model()->index(0, 0);
    QCOMPARE(m_list->model()->rowCount(groupRow), 1);
    QVERIFY(!groupRow.data(Qt::FontRole).value<QFont>().bold());
    // Changes the pushed copy in place. The group's font follows without another push, so the list
    // must hold this very object and work out the font when asked.
    child->setTimerRunning(true);
    QVERIFY(groupRow.data(Qt::FontRole).value<QFont>().bold());
    // Only a group stands out; the running row itself keeps the list's font.
    QVERIFY(!m_list->model()->index(0, 0, groupRow).data(Qt::FontRole).value<QFont>().bold());
    // The timer is stopped again before cleanup() takes the copies away.
    child->setTimerRunning(false);
}

// The time column's title follows the type of the selected event, and the name column's title
// follows the kind of project.
void TestJobEventListController::headers()
{
    choose(m_first);
    JobEventListModel *model = m_list->model();
    // The order of these pairs matters. A flat rate has no title of its own and leaves the last
    // one standing, so it expects "Mileage" only because the mileage event was selected just
    // before it.
    for (const auto &[type, title] :
         {std::pair{int(JobEventGroupSpec::QuantityType), u"Quantity"_s}, std::pair{int(JobEventGroupSpec::MileageType), u"Mileage"_s},
          std::pair{int(JobEventGroupSpec::FlatRateType), u"Mileage"_s}, std::pair{int(JobEventGroupSpec::TimedType), u"Time"_s}}) {
        const JobEventGroupSpecPtr event = copyOf(type, u"E%1"_s.arg(type));
        QVERIFY(m_list->insertInJobEvents(event, QString(), -1, m_first, false));
        QVERIFY(m_list->selectJobEvent(event->uniqueIdentifier()));
        QCOMPARE(model->headerData(JobEventListModel::TimeColumn, Qt::Horizontal).toString(), title);
    }
    // The rate of quantities and miles shows three decimals.
    const JobEventGroupSpecPtr parts = copyOf(JobEventGroupSpec::QuantityType, u"Cables"_s, {{u"jobEventRate"_s, 2.5}});
    // rateText() works on any copy, so this one is never pushed. 2.5 reads 2.500 where the locale
    // uses a decimal point.
    QCOMPARE(JobEventListModel::rateText(*parts), QLocale().toString(2.5, 'f', 3));
    QCOMPARE(model->headerData(JobEventListModel::NameColumn, Qt::Horizontal).toString(), u"Job Event"_s);
    m_list->currentProject()->setProjectDisplayCode(ProjectSpec::EstimateList);
    // Setting the code on the project alone does not tell the list. Passing the same project in
    // again makes it take up the new title.
    m_list->setCurrentProject(m_list->currentProject(), false);
    QCOMPARE(model->headerData(JobEventListModel::NameColumn, Qt::Horizontal).toString(), u"Estimate"_s);
    m_list->currentProject()->setProjectDisplayCode(ProjectSpec::RetainerList);
    m_list->setCurrentProject(m_list->currentProject(), false);
    QCOMPARE(model->headerData(JobEventListModel::NameColumn, Qt::Horizontal).toString(), u"Retainer"_s);
}

void TestJobEventListController::insertPushes()
{
    choose(m_first);
    // An index of -1 appends, so events keep the order in which they arrive.
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s})
        QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, name), QString(), -1, m_first, false));
    QCOMPARE(rows(*m_list), u"A,B,C"_s);

    // Another project's event is refused and changes nothing; so is any while none is shown.
    QVERIFY(!m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"X"_s), QString(), 0, m_second, false));
    // After a refused push both the rows and the registry are looked at, because a copy registered
    // before the check would leave the rows unchanged.
    QCOMPARE(rows(*m_list), u"A,B,C"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"X-id"_s));

    // Indexes in range place the event; past the end it goes last.
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"D"_s), QString(), 1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"E"_s), QString(), 99, m_first, false));
    // D at 1 pushes B and C down by one. 99 is beyond the four rows then present and puts E at the
    // end instead of being refused.
    QCOMPARE(rows(*m_list), u"A,D,B,C,E"_s);

    // Into a group, with the group's row refreshed.
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::GroupType, u"G"_s), QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"G1"_s), u"G-id"_s, -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"G0"_s), u"G-id"_s, 0, m_first, false));
    // G0 arrived after G1 but asked for index 0, so it stands first within the group.
    QCOMPARE(rows(*m_list), u"A,D,B,C,E,G[G0,G1]"_s);

    // A running copy keeps its time in the pushed copy.
    auto running = std::dynamic_pointer_cast<TimedJobEventSpec>(copyOf(JobEventGroupSpec::TimedType, u"R"_s));
    // 2:05:30 exists only in the running copy. The pushed one is made without a time, so the
    // values checked below can have come only from here.
    running->setHours(2);
    running->setMinutes(5);
    running->setSeconds(30);
    RunningTimerRegistry::current().insertInRunningTimers(running, -1);
    // A separate object with the same identifier, "R-id", which is what ties it to the running
    // copy.
    const JobEventGroupSpecPtr pushed = copyOf(JobEventGroupSpec::TimedType, u"R"_s);
    QVERIFY(m_list->insertInJobEvents(pushed, QString(), -1, m_first, false));
    // Read from the pushed copy itself: the list writes the running time into the object it was
    // given.
    QCOMPARE(pushed->hours(), 2u);
    QCOMPARE(pushed->minutes(), 5u);
    QCOMPARE(pushed->seconds(), 30u);
    // cleanup() does not empty the timer registry, so the test takes out what it put in.
    RunningTimerRegistry::current().removeInRunningTimers(running, -1);
}

void TestJobEventListController::batchIsOneChange()
{
    choose(m_first);
    // Both spies start after choose(), which may reset the model itself.
    QSignalSpy resets(m_list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_list->model(), &QAbstractItemModel::rowsInserted);
    int docks = 0;
    const auto observer
        = NotificationCenter::defaultCenter().addObserver(JobEventListController::DockMenuNotification, nullptr, [&docks](const Notification &) { ++docks; });
    QList<JobEventGroupSpecPtr> events;
    // Arrival order is C, A, B, while the start dates are days 3, 1 and 2. The list therefore has
    // to sort the batch to show A, B, C.
    for (const QString &name : {u"C"_s, u"A"_s, u"B"_s})
        events.append(copyOf(JobEventGroupSpec::TimedType, name, {{u"jobEventStartDate"_s, at(name == u"A"_s ? 1 : name == u"B"_s ? 2 : 3)}}));
    m_list->setJobEvents(events, m_first);
    QCOMPARE(resets.size(), 1);
    // No single insertions may be reported on top of the reset, or views would do the work once
    // per event.
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(docks, 1);
    QCOMPARE(rows(*m_list), u"A,B,C"_s);
    // The whole list replaces what was shown; another project's list is refused.
    m_list->setJobEvents({copyOf(JobEventGroupSpec::TimedType, u"Z"_s)}, m_second);
    QCOMPARE(rows(*m_list), u"A,B,C"_s);
    // A list of one replaces the three shown, which proves that setJobEvents() does not merge.
    // events.at(0) is C, the first to arrive and not the first in the sorted order.
    m_list->setJobEvents({events.at(0)}, m_first);
    QCOMPARE(rows(*m_list), u"C"_s);
    NotificationCenter::defaultCenter().removeObserver(observer);
}

// removeInJobEvents() answers true in all the cases here, even when nothing is removed. The effect
// has to be read from the rows and the registry.
void TestJobEventListController::removePushes()
{
    choose(m_first);
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"A"_s), QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::GroupType, u"G"_s), QString(), -1, m_first, false));
    for (const QString &name : {u"G1"_s, u"G2"_s, u"G3"_s})
        QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, name), u"G-id"_s, -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::GroupType, u"H"_s), QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"H1"_s), u"H-id"_s, -1, m_first, false));

    // Another project's removal is answered and ignored.
    QVERIFY(m_list->removeInJobEvents(u"A-id"_s, QString(), 0, m_second));
    QCOMPARE(rows(*m_list), u"A,G[G1,G2,G3],H[H1]"_s);
    // A child goes alone.
    QVERIFY(m_list->removeInJobEvents(u"G2-id"_s, u"G-id"_s, 1, m_first));
    // The neighbours G1 and G3 keep their order and their place in the group.
    QCOMPARE(rows(*m_list), u"A,G[G1,G3],H[H1]"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"G2-id"_s));
    QVERIFY(JobEventListController::jobEventSpecForId(u"G3-id"_s));
    // A group takes its children out of the registry.
    QVERIFY(m_list->removeInJobEvents(u"H-id"_s, QString(), 2, m_first));
    // H1 was never removed by name. It left with its group, so a lookup must no longer find it.
    QCOMPARE(rows(*m_list), u"A,G[G1,G3]"_s);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"H1-id"_s));
    // An unknown event removes nothing.
    QVERIFY(m_list->removeInJobEvents(u"nothing"_s, QString(), 0, m_first));
    QCOMPARE(rows(*m_list), u"A,G[G1,G3]"_s);
}

void TestJobEventListController::replacePushes()
{
    choose(m_first);
    QWidget *view = m_list->paneView();
    // Far too low for 41 rows, so that the outline has something to scroll.
    view->resize(600, 120);
    view->show();
    // Numbers are padded to two digits, E00 to E39, so each name also tells its row.
    for (int i = 0; i < 40; ++i)
        QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"E%1"_s.arg(i, 2, 10, QChar(u'0'))), QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::GroupType, u"G"_s), QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"G1"_s), u"G-id"_s, -1, m_first, false));
    QVERIFY(m_list->selectJobEvent(u"E20-id"_s));
    QScrollBar *scroller = m_list->outlineView()->verticalScrollBar();
    QVERIFY(scroller->maximum() > 10);
    // Half way down, so a jump to the top, to the end or to the selected row would be noticed.
    scroller->setValue(scroller->maximum() / 2);
    const int scroll = scroller->value();

    // The running copy's hours and minutes win; it takes the new name.
    auto running = std::dynamic_pointer_cast<TimedJobEventSpec>(copyOf(JobEventGroupSpec::TimedType, u"E20"_s));
    // Only hours and minutes are set, and the copy is registered under the identifier of row 20.
    running->setHours(3);
    running->setMinutes(7);
    RunningTimerRegistry::current().insertInRunningTimers(running, -1);
    int statusPosts = 0;
    const auto observer = NotificationCenter::defaultCenter().addObserver(JobEventListController::StatusMenuNotification, nullptr,
                                                                          [&statusPosts](const Notification &) { ++statusPosts; });
    // Renaming after creation keeps the identifier "E20-id". Making the copy under the new name
    // would have made a different event.
    const JobEventGroupSpecPtr renamed = copyOf(JobEventGroupSpec::TimedType, u"E20"_s);
    renamed->updateJobEventNameWithName(u"E20 renamed"_s);
    m_list->replaceJobEvent(u"E20-id"_s, QString(), 0, renamed);
    // The index passed is 0, yet the event stays at row 20: the identifier finds the row and the
    // replacement does not move it.
    QCOMPARE(m_list->jobEvents().at(20), renamed);
    QCOMPARE(renamed->hours(), 3u);
    QCOMPARE(renamed->minutes(), 7u);
    QCOMPARE(running->jobEventName(), u"E20 renamed"_s);
    // The status menu hears once of the replacement, not once for each of the copies that changed.
    QCOMPARE(statusPosts, 1);
    QCOMPARE(scroller->value(), scroll);
    // The selection holds the new copy, compared by pointer. The old one is no longer in the list.
    QCOMPARE(m_list->selectedJobEvent(), renamed);
    RunningTimerRegistry::current().removeInRunningTimers(running, -1);
    NotificationCenter::defaultCenter().removeObserver(observer);

    // A child within its group.
    const JobEventGroupSpecPtr child = copyOf(JobEventGroupSpec::TimedType, u"G1"_s, {{u"jobEventPaid"_s, 1}});
    m_list->replaceJobEvent(u"G1-id"_s, u"G-id"_s, 0, child);
    QCOMPARE(JobEventListController::jobEventSpecForId(u"G-id"_s)->children().first(), child);
    QCOMPARE(child->parent(), JobEventListController::jobEventSpecForId(u"G-id"_s));
    // The group was not pushed again. Its paid state comes from its children, and its only child
    // has just become paid.
    QCOMPARE(JobEventListController::jobEventSpecForId(u"G-id"_s)->jobEventPaid(), 1);

    // A group's new copy with a child more: the selected child and the open group follow
    // it, and the rows around it keep their places.
    JobEventListModel *model = m_list->model();
    m_list->outlineView()->expand(model->indexOf(JobEventListController::jobEventSpecForId(u"G-id"_s).get()));
    QVERIFY(m_list->selectJobEvent(u"G1-id"_s));
    // Row 39 is E39, directly above the group at row 40. A persistent index is invalidated by a
    // model reset, so it can tell whether the replacement was done in place.
    const QPersistentModelIndex before = model->index(39, JobEventListModel::NameColumn);
    // The new copy brings its own children: G0 comes first and moves G1 from position 0 to 1.
    const JobEventGroupSpecPtr group = copyOf(JobEventGroupSpec::GroupType, u"G"_s);
    group->insertInChildren(copyOf(JobEventGroupSpec::TimedType, u"G0"_s), 0);
    group->insertInChildren(copyOf(JobEventGroupSpec::TimedType, u"G1"_s), 1);
    m_list->replaceJobEvent(u"G-id"_s, QString(), 0, group);
    // Selection follows the identifier and not the position, since position 0 now holds G0.
    QCOMPARE(m_list->selectedJobEvent(), group->children().at(1));
    QVERIFY(m_list->outlineView()->isExpanded(model->indexOf(group.get())));
    QCOMPARE(model->item(before)->jobEventName(), u"E39"_s);
    QCOMPARE(before.column(), int(JobEventListModel::NameColumn));

    // An event the list does not show stays out of the registry: no push would keep that
    // copy current.
    m_list->replaceJobEvent(u"elsewhere-id"_s, QString(), 0, copyOf(JobEventGroupSpec::TimedType, u"elsewhere"_s));
    QVERIFY(!JobEventListController::jobEventSpecForId(u"elsewhere-id"_s));
    // The 40 numbered events and the group. Neither the replacements nor the unknown event changed
    // the count.
    QCOMPARE(m_list->countOfJobEvents(), 41);
    view->hide();
}

void TestJobEventListController::selectionAndExpansionPerProject()
{
    const QString group = addEvent(m_first, JobEventGroupSpec::GroupType, u"Phase"_s, at(4));
    addEvent(m_first, JobEventGroupSpec::TimedType, u"Work"_s, at(5), group);
    addEvent(m_first, JobEventGroupSpec::TimedType, u"Solo"_s, at(6));
    addEvent(m_second, JobEventGroupSpec::TimedType, u"Other"_s, at(7));
    // A function and not a stored index, because an index taken before a change of project would
    // no longer be valid after it.
    const auto groupRow = [this] { return m_list->model()->index(0, 0); };
    // Waits for each project's rows before going on, so that the second switch does not overtake
    // the first one's loading.
    const auto switchAwayAndBack = [this] {
        choose(m_second);
        QTRY_COMPARE(rows(*m_list), u"Other"_s);
        choose(m_first);
        QTRY_COMPARE(rows(*m_list), u"Phase[Work],Solo"_s);
    };
    choose(m_first);
    QTRY_COMPARE(rows(*m_list), u"Phase[Work],Solo"_s);
    m_list->outlineView()->expand(groupRow());
    // The expansion and the selection are set on different rows, so that each has to be restored
    // on its own account. Selecting a child would open the group by itself.
    QVERIFY(m_list->selectJobEvent(u"Solo-id"_s));

    // The shown copies, found again by identifier: never a copy read back from a store.
    switchAwayAndBack();
    // Retried because the selection can come back later than the rows. The copies were made anew
    // by the switch, so the expected pointer is looked up afresh.
    QTRY_COMPARE(m_list->selectedJobEvent(), JobEventListController::jobEventSpecForId(u"Solo-id"_s));
    QVERIFY(m_list->outlineView()->isExpanded(groupRow()));

    m_list->outlineView()->collapse(groupRow());
    // A reload of the same project must respect the user's closed group and not fall back to the
    // open state remembered from before.
    m_list->refreshJobEvents();
    QTRY_COMPARE(rows(*m_list), u"Phase[Work],Solo"_s);
    QVERIFY(!m_list->outlineView()->isExpanded(groupRow()));

    // A selected child opens its group.
    QVERIFY(m_list->selectJobEvent(u"Work-id"_s));
    switchAwayAndBack();
    QTRY_COMPARE(m_list->selectedJobEvent(), JobEventListController::jobEventSpecForId(u"Work-id"_s));
    // The group was closed before, so it is open now only because the selected child has to be
    // visible.
    QVERIFY(m_list->outlineView()->isExpanded(groupRow()));
}

// The copies of a project left stop following its pushes, so they leave the registry with
// it: the shell's hooks find none of them.
void TestJobEventListController::registryHoldsTheShownProjectOnly()
{
    const QString group = addEvent(m_first, JobEventGroupSpec::GroupType, u"Stage"_s, at(4));
    addEvent(m_first, JobEventGroupSpec::TimedType, u"Draft"_s, at(5), group);
    addEvent(m_second, JobEventGroupSpec::TimedType, u"Print"_s, at(6));
    choose(m_first);
    QTRY_COMPARE(rows(*m_list), u"Stage[Draft]"_s);
    // Children are registered in their own right: Stage and Draft make two entries for one
    // top-level row.
    QCOMPARE(JobEventListController::jobEventsDictionary().size(), 2);

    choose(m_second);
    QTRY_COMPARE(rows(*m_list), u"Print"_s);
    // Comparing the whole key list also catches a leftover that the single lookups below would not
    // ask for.
    QCOMPARE(JobEventListController::jobEventsDictionary().keys(), QStringList{u"Print-id"_s});
    QVERIFY(!m_shellHooks.jobEventListEntry(u"Draft-id"_s));
    QVERIFY(!m_shellHooks.jobEventListEntry(group));

    choose(m_first);
    QTRY_COMPARE(rows(*m_list), u"Stage[Draft]"_s);
    // Returning must not leave duplicates or remains of the other project: again two entries, as
    // at the start.
    QCOMPARE(JobEventListController::jobEventsDictionary().size(), 2);
    QVERIFY(!JobEventListController::jobEventSpecForId(u"Print-id"_s));
}

// In the rules true means that the column is hidden, so the expected visibility is the opposite of
// the rule. The middle rows hide one column each, to show that the two do not affect each other.
void TestJobEventListController::permissions_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("rateShown");
    QTest::addColumn<bool>("earningsShown");

    QTest::newRow("no rules") << QVariantMap() << true << true;
    QTest::newRow("rate hidden") << QVariantMap{{u"jobEventRate"_s, true}, {u"jobEventEarnings"_s, false}} << false << true;
    QTest::newRow("earnings hidden") << QVariantMap{{u"jobEventRate"_s, false}, {u"jobEventEarnings"_s, true}} << true << false;
    QTest::newRow("both hidden") << QVariantMap{{u"jobEventRate"_s, true}, {u"jobEventEarnings"_s, true}} << false << false;
}

void TestJobEventListController::permissions()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, rateShown);
    QFETCH(bool, earningsShown);
    PersistentColumnsKeeper &columns = m_list->outlineView()->columns();
    // Both columns are turned on first. Otherwise a column hidden by default would pass for one
    // hidden by the rules. The method toggles, so it is called only on a column that is not
    // visible.
    for (const QString &column : {u"jobEventRate"_s, u"jobEventEarnings"_s}) {
        if (!columns.tableColumnIsVisible(column))
            QVERIFY(columns.toggleColumnVisible(column));
    }
    // The shell hands the rules to every pane.
    InterfaceHooks::current().setPermissionSettings(rules);
    QCOMPARE(columns.tableColumnIsVisible(u"jobEventRate"_s), rateShown);
    QCOMPARE(columns.tableColumnIsVisible(u"jobEventEarnings"_s), earningsShown);
}

void TestJobEventListController::presetsFromTheMenu()
{
    // Presets are saved outside the list. The file and the setting go first and the reset follows,
    // so that nothing saved earlier can be read in again.
    QFile::remove(CustomJobEvents::savePath());
    Defaults::standard().removeObjectForKey(CustomJobEvents::SavedPresetsDefault);
    CustomJobEvents::reset();
    CustomJobEventsController presets;
    choose(m_first);
    // Paid and with a large rate, to show below which values a preset takes over and which it
    // drops.
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"Hosting"_s, {{u"jobEventRate"_s, 100000.01}, {u"jobEventPaid"_s, 1}}),
                                      QString(), -1, m_first, false));
    QVERIFY(m_list->selectJobEvent(u"Hosting-id"_s));
    QMenu *menu = m_list->jobEventsMenu();
    QVERIFY(menu->actions().size() > 2);
    QCOMPARE(menu->actions().at(1)->text(), u"Make Custom Job Events from Selection"_s);
    // The menu is never opened, so the signal is emitted by hand. It is what brings the enabled
    // state up to date with the selection.
    Q_EMIT menu->aboutToShow();
    QVERIFY(menu->actions().at(1)->isEnabled());
    menu->actions().at(1)->trigger();
    QCOMPARE(CustomJobEvents::customJobEvents().size(), 1);
    const JobEventPtr made = CustomJobEvents::customJobEvents().first();
    QCOMPARE(made->jobEventName(), u"Hosting"_s);
    QCOMPARE(made->jobEventRate(), 100000.01);
    // The preset keeps the name and the exact rate but starts unbilled, or events made from it
    // would count as already paid.
    QCOMPARE(made->jobEventPaid(), int(JobEventGroup::Unbilled));
    m_list->outlineView()->clearSelection();
    // The enabled state is only refreshed on showing, hence the second signal after clearing the
    // selection.
    Q_EMIT menu->aboutToShow();
    QVERIFY(!menu->actions().at(1)->isEnabled());

    // An untitled event offers the presets' names, sorted; a named one none.
    QSignalSpy names(m_list.get(), &JobEventListController::customJobEventNamesChanged);
    presets.insertInCustomJobEvents(JobEventFactory::jobEventByType(JobEventGroup::TimedType));
    // Named after it was inserted. One signal covers both lines, and the list still returns the
    // new name, so names are read when asked for.
    CustomJobEvents::customJobEvents().last()->setJobEventName(u"design"_s);
    QCOMPARE(names.size(), 1);
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"Untitled"_s), QString(), -1, m_first, false));
    QVERIFY(m_list->selectJobEvent(u"Untitled-id"_s));
    // Sorted without regard to case: by character code "Hosting" would come before "design".
    QCOMPARE(m_list->customJobEventNames(), (QStringList{u"design"_s, u"Hosting"_s}));
    QVERIFY(m_list->selectJobEvent(u"Hosting-id"_s));
    QVERIFY(m_list->customJobEventNames().isEmpty());
    // The presets are held statically and would otherwise still be there for the next test.
    CustomJobEvents::reset();
}

void TestJobEventListController::inspectorFields()
{
    choose(m_first);
    JobEventInspectorView *inspector = m_list->inspectorView();
    // Worked example: 200 with a markup of 10% adds 20 and makes 220. Taxes of 10% and 5% on that
    // give 33.
    const QVariantMap taxed{{u"jobEventRate"_s, 200.0},
                            {u"tax1"_s, 10.0},
                            {u"tax2"_s, 5.0},
                            {u"taxable"_s, 1},
                            {u"markup"_s, 1},
                            {u"markupRate"_s, 10.0},
                            {u"jobEventNotes"_s, u"Two lines\nof notes"_s}};
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"Fee"_s, taxed), QString(), -1, m_first, false));
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::GroupType, u"Phase"_s), QString(), -1, m_first, false));
    // The child has the same values as the fee, so the group's sum below is the same 33.
    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"Part"_s, taxed), u"Phase-id"_s, -1, m_first, false));

    // The menus hear of the selection.
    QSignalSpy told(&PaneRegistry::shared(), &PaneRegistry::paneSelectionChanged);
    // Made before the selection, since both signals are sent while it changes.
    QSignalSpy logged(m_list.get(), &JobEventListController::selectedTimedJobEventChanged);
    QVERIFY(m_list->selectJobEvent(u"Fee-id"_s));
    // Only a timed event has a timer log to show.
    QVERIFY(!logged.isEmpty() && !logged.last().at(0).value<JobEventGroupSpecPtr>());
    QVERIFY(told.contains(QVariantList{QVariant::fromValue(PaneRegistry::Role::JobEventList)}));
    QCOMPARE(m_list->selectedItemCount(), 1);
    QCOMPARE(inspector->typePopUp()->currentData().toInt(), int(JobEventGroupSpec::FlatRateType));
    // Taxes on the amount with its markup: 15% of 220.
    QCOMPARE(inspector->taxesField()->text(), formattedCurrencyValue(33.0));
    QCOMPARE(inspector->markupField()->text(), formattedCurrencyValue(20.0));
    QVERIFY(inspector->taxableSwitch()->isChecked());
    QVERIFY(inspector->markupSwitch()->isChecked());
    QVERIFY(!inspector->nonBillableSwitch()->isChecked());
    // The line break must survive the way into the notes field.
    QCOMPARE(inspector->notesView()->value().toString(), u"Two lines\nof notes"_s);

    // A group sums its children's taxes and has no markup of its own.
    QVERIFY(m_list->selectJobEvent(u"Phase-id"_s));
    QCOMPARE(inspector->typePopUp()->currentData().toInt(), int(JobEventGroupSpec::GroupType));
    QCOMPARE(inspector->taxesField()->text(), formattedCurrencyValue(33.0));
    QVERIFY(inspector->markupField()->text().isEmpty());
    // The switch shows the group's own setting, which is off although its child is taxable.
    QVERIFY(!inspector->taxableSwitch()->isChecked());

    // A replace push reaches the fields a moment later.
    QVERIFY(m_list->selectJobEvent(u"Fee-id"_s));
    // Starts from the same values, so that non-billable and the notes are the only differences.
    QVariantMap changed = taxed;
    changed.insert(u"nonBillable"_s, 1);
    changed.insert(u"jobEventNotes"_s, u"Changed"_s);
    m_list->replaceJobEvent(u"Fee-id"_s, QString(), 0, copyOf(JobEventGroupSpec::FlatRateType, u"Fee"_s, changed));
    QTRY_COMPARE(inspector->notesView()->value().toString(), u"Changed"_s);
    // Needs no waiting of its own: once the notes have changed, the other fields have been filled
    // as well.
    QVERIFY(inspector->nonBillableSwitch()->isChecked());

    QVERIFY(m_list->insertInJobEvents(copyOf(JobEventGroupSpec::TimedType, u"Hours"_s), QString(), -1, m_first, false));
    QVERIFY(m_list->selectJobEvent(u"Hours-id"_s));
    // The signal carries the registered copy itself, with its project as the second argument.
    QCOMPARE(logged.last().at(0).value<JobEventGroupSpecPtr>(), JobEventListController::jobEventSpecForId(u"Hours-id"_s));
    QCOMPARE(logged.last().at(1).value<std::shared_ptr<ProjectSpec>>()->uniqueIdentifier(), m_first);

    m_list->outlineView()->clearSelection();
    QVERIFY(!logged.last().at(0).value<JobEventGroupSpecPtr>());
    QCOMPARE(m_list->selectedItemCount(), 0);
    // Without a selection the fields must be emptied, not left with the last event's values. The
    // type shows no entry at all, index -1.
    QVERIFY(inspector->notesView()->value().toString().isEmpty());
    QCOMPARE(inspector->typePopUp()->currentIndex(), -1);
}

void TestJobEventListController::timelineMarks()
{
    choose(m_first);
    // Pushes an event with a start date. A failed check inside leaves only the lambda.
    const auto add = [this](int type, const QString &name, const QDateTime &start, const QString &parent = {}) {
        const JobEventGroupSpecPtr event = copyOf(type, name, {{u"jobEventStartDate"_s, start}});
        QVERIFY(m_list->insertInJobEvents(event, parent, -1, m_first, false));
    };
    add(JobEventGroupSpec::TimedType, u"Morning"_s, at(5, 9));
    add(JobEventGroupSpec::TimedType, u"Afternoon"_s, at(5, 14));
    add(JobEventGroupSpec::TimedType, u"Next day"_s, at(6, 9));
    add(JobEventGroupSpec::GroupType, u"Phase"_s, at(5, 8));
    add(JobEventGroupSpec::TimedType, u"In phase"_s, at(5, 16), u"Phase-id"_s);
    add(JobEventGroupSpec::FlatRateType, u"Fee"_s, at(5, 10));
    // Looks the copy up on each call and uses it at once, so the name must be that of a shown
    // event.
    const auto selected = [](const QString &name) { return JobEventListController::jobEventSpecForId(name + u"-id"_s)->isSelected(); };

    // The timed events of the selected event's day, children included, marked for the day
    // timeline: the selected one alone as selected.
    JobEventListController::jobEventSpecForId(u"Next day-id"_s)->setIsSelected(true);
    QVERIFY(m_list->selectJobEvent(u"Morning-id"_s));
    QVERIFY(selected(u"Morning"_s));
    QVERIFY(!selected(u"Afternoon"_s));
    QVERIFY(!selected(u"In phase"_s));
    // Another day's event is not the timeline's.
    QVERIFY(selected(u"Next day"_s));
    // Moving to a child on the same day must also take the mark from Morning, which had it until
    // now.
    QVERIFY(m_list->selectJobEvent(u"In phase-id"_s));
    QVERIFY(selected(u"In phase"_s));
    QVERIFY(!selected(u"Morning"_s));
}

// Fixed seeds, named in the row titles, so a failing row tells which sequence of random numbers
// led to it.
void TestJobEventListController::randomPushes_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 2009u, 65535u})
        QTest::addRow("seed %u", seed) << seed;
}

// Pushes in an order chance picks, with sorts and selections between them: the outline,
// the list and the registry must always agree, and the model tester watches every change.
void TestJobEventListController::randomPushes()
{
    QFETCH(quint32, seed);
    choose(m_first);
    // Seeded by the row and not from the system, so the generator gives the same numbers on each
    // run.
    QRandomGenerator random(seed);
    // The expected events: top-level identifiers to their children's.
    QMap<QString, QStringList> expected;
    // Groups are noted separately, as an empty list of children in the map could belong to either
    // kind.
    QSet<QString> groups;
    // Counts up through the whole run, so that a removed event's identifier is never given to a
    // new one.
    int made = 0;
    // Start days run from 1 to 27 and rates from -20 to 179, so equal dates and negative amounts
    // occur as well.
    const auto fresh = [&](int type) {
        const QString name = u"r%1"_s.arg(made++);
        return copyOf(type, name, {{u"jobEventStartDate"_s, at(1 + int(random.bounded(27)))}, {u"jobEventRate"_s, double(random.bounded(200)) - 20}});
    };
    // An empty string when there are no events. Outside the held batch this cannot happen, as an
    // empty list always leads to an insertion.
    const auto anyTop = [&]() { return expected.isEmpty() ? QString() : expected.keys().at(int(random.bounded(quint32(expected.size())))); };
    for (int step = 0; step < 200; ++step) {
        // Ten equally likely draws. Three insert at the top level, and a draw whose extra
        // condition fails, such as 3 without a group, ends in the last branch.
        const quint32 what = random.bounded(10u);
        if (what < 3 || expected.isEmpty()) {
            const bool group = random.bounded(3u) == 0;
            const JobEventGroupSpecPtr event = fresh(group ? JobEventGroupSpec::GroupType : JobEventGroupSpec::TimedType);
            // The index runs from -1 to one past the end position. With five events it lies
            // between -1 and 6, which covers appending, every gap and an index out of range.
            QVERIFY(m_list->insertInJobEvents(event, QString(), qint64(random.bounded(int(expected.size()) + 3)) - 1, m_first, false));
            expected.insert(event->uniqueIdentifier(), {});
            if (group)
                groups.insert(event->uniqueIdentifier());
        } else if (what == 3 && !groups.isEmpty()) {
            const QString group = groups.values().at(int(random.bounded(quint32(groups.size()))));
            const JobEventGroupSpecPtr child = fresh(JobEventGroupSpec::FlatRateType);
            // The same idea within a group: with two children the index lies between -1 and 2.
            QVERIFY(m_list->insertInJobEvents(child, group, qint64(random.bounded(int(expected.value(group).size()) + 2)) - 1, m_first, false));
            // Appended whatever index was pushed. Only membership is tracked, because sorts change
            // the order, and the comparison below sorts both sides.
            expected[group].append(child->uniqueIdentifier());
        } else if (what == 4) {
            const QString top = anyTop();
            // A reference into the map, so taking a child out updates the expectation. It must not
            // be used after the entry itself is removed below.
            QStringList &children = expected[top];
            if (!children.isEmpty() && random.bounded(2u) == 0) {
                const QString child = children.takeAt(int(random.bounded(quint32(children.size()))));
                // Index 0 is passed wherever the child stands: the identifier decides what goes.
                QVERIFY(m_list->removeInJobEvents(child, top, 0, m_first));
            } else {
                // The children go with their group, so one removal drops the entire entry from the
                // map.
                QVERIFY(m_list->removeInJobEvents(top, QString(), 0, m_first));
                expected.remove(top);
                groups.remove(top);
            }
        } else if (what == 5) {
            const QString top = anyTop();
            const QStringList children = expected.value(top);
            if (!children.isEmpty()) {
                const QString child = children.at(int(random.bounded(quint32(children.size()))));
                // Chopping three characters turns "r12-id" back into "r12", from which copyOf()
                // makes the same identifier. The type changes from flat rate to timed, so a
                // replacement may alter the kind of an event too.
                m_list->replaceJobEvent(child, top, 0, copyOf(JobEventGroupSpec::TimedType, child.chopped(3)));
            } else if (!groups.contains(top)) {
                // Only events that are not groups are replaced here. A new copy in place of a
                // group would bring its own children and alter the expectation.
                m_list->replaceJobEvent(top, QString(), 0, copyOf(JobEventGroupSpec::FlatRateType, top.chopped(3)));
            }
        } else if (what == 6) {
            // Any column may be clicked. The expectation needs no change, since a sort moves rows
            // but neither adds nor removes them.
            const int column = int(random.bounded(quint32(JobEventListModel::ColumnCount)));
            m_list->columnClicked(JobEventListModel::columnIdentifier(column));
        } else if (what == 7 && random.bounded(6u) == 0) {
            // A whole list of its own.
            QList<JobEventGroupSpecPtr> events;
            expected.clear();
            groups.clear();
            // Between none and five events. An empty list is allowed and makes the next step an
            // insertion.
            for (quint32 each = random.bounded(6u); each > 0; --each) {
                events.append(fresh(JobEventGroupSpec::TimedType));
                expected.insert(events.last()->uniqueIdentifier(), {});
            }
            m_list->setJobEvents(events, m_first);
        } else if (what == 8) {
            // Picks a child where there is one, so that selections inside groups are carried
            // through the later pushes as well.
            const QString top = anyTop();
            const QStringList children = expected.value(top);
            QVERIFY(m_list->selectJobEvent(children.isEmpty() ? top : children.first()));
        } else if (what == 9 && random.bounded(2u) == 0) {
            // Pushes held while a batch is out, shown together.
            m_list->withPushesHeld([&] {
                // One to four pushes. They draw on the same expectation, so an event inserted in
                // this batch can be removed or given a child before the list has shown it.
                for (quint32 each = 1 + random.bounded(4u); each > 0; --each) {
                    const QString top = anyTop();
                    if (!top.isEmpty() && random.bounded(3u) == 0) {
                        QVERIFY(m_list->removeInJobEvents(top, QString(), 0, m_first));
                        expected.remove(top);
                        groups.remove(top);
                    } else if (groups.contains(top)) {
                        const JobEventGroupSpecPtr child = fresh(JobEventGroupSpec::FlatRateType);
                        QVERIFY(m_list->insertInJobEvents(child, top, -1, m_first, false));
                        expected[top].append(child->uniqueIdentifier());
                    } else {
                        const JobEventGroupSpecPtr event = fresh(JobEventGroupSpec::TimedType);
                        // The last argument is true while more rounds follow: in a batch of three,
                        // true for the first two and false for the last.
                        QVERIFY(m_list->insertInJobEvents(event, QString(), 0, m_first, each > 1));
                        expected.insert(event->uniqueIdentifier(), {});
                    }
                }
            });
        } else {
            // Another project's pushes change nothing.
            QVERIFY(!m_list->insertInJobEvents(fresh(JobEventGroupSpec::TimedType), QString(), -1, m_second, false));
            // The event does exist in the shown project, so ignoring the push must depend on the
            // project and not on a failed lookup.
            QVERIFY(m_list->removeInJobEvents(anyTop(), QString(), 0, m_second));
        }

        // The outline shows the list, and the registry holds every shown copy.
        JobEventListModel *model = m_list->model();
        // Model, list and expectation must agree in number first, as the loop below walks the
        // model's rows only.
        QCOMPARE(model->rowCount(), m_list->countOfJobEvents());
        QCOMPARE(m_list->countOfJobEvents(), int(expected.size()));
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const JobEventGroupSpecPtr event = model->item(index);
            // Compared row by row and by pointer: the same order and the same objects, not just
            // equal identifiers.
            QCOMPARE(event, m_list->jobEvents().at(row));
            // The way back from a copy to its index must lead to the row it came from, after every
            // move.
            QCOMPARE(model->indexOf(event.get()), index);
            QCOMPARE(JobEventListController::jobEventSpecForId(event->uniqueIdentifier()), event);
            QVERIFY(expected.contains(event->uniqueIdentifier()));
            QStringList children;
            for (int child = 0; child < model->rowCount(index); ++child) {
                const JobEventGroupSpecPtr shown = model->item(model->index(child, 0, index));
                // The registry must hold this very copy. An older one with the same identifier
                // would no longer receive the pushes.
                QCOMPARE(JobEventListController::jobEventSpecForId(shown->uniqueIdentifier()), shown);
                QCOMPARE(model->parent(model->index(child, 0, index)), index);
                QCOMPARE(model->indexOf(shown.get()), model->index(child, 0, index));
                children.append(shown->uniqueIdentifier());
            }
            // Both sides are sorted before comparing, because the order of children depends on
            // indexes and sorts that are not tracked.
            QStringList wanted = expected.value(event->uniqueIdentifier());
            std::sort(children.begin(), children.end());
            std::sort(wanted.begin(), wanted.end());
            QCOMPARE(children, wanted);
        }
    }
}

// Sets up one row of each look and saves pictures for the eye. Apart from the selection it
// compares nothing.
void TestJobEventListController::gallery()
{
    choose(m_first);
    QWidget *view = m_list->paneView();
    view->resize(900, 320);
    view->show();
    m_list->insertInJobEvents(copyOf(JobEventGroupSpec::GroupType, u"Phase one"_s, {{u"jobEventStartDate"_s, at(2)}}), QString(), -1, m_first, false);
    // Kept in a variable because its timer is started and stopped around the first pictures.
    const JobEventGroupSpecPtr running = copyOf(JobEventGroupSpec::TimedType, u"Design work"_s, {{u"jobEventRate"_s, 85.0}, {u"hours"_s, 2}});
    m_list->insertInJobEvents(running, u"Phase one-id"_s, -1, m_first, false);
    m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"Hosting (paid)"_s, {{u"jobEventRate"_s, 120.0}, {u"jobEventPaid"_s, 1}}), QString(), -1,
                              m_first, false);
    m_list->insertInJobEvents(copyOf(JobEventGroupSpec::QuantityType, u"Cables"_s, {{u"jobEventRate"_s, 2.5}, {u"quantity"_s, 12.0}}), QString(), -1, m_first,
                              false);
    m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"Refund"_s, {{u"jobEventRate"_s, -40.0}}), QString(), -1, m_first, false);
    m_list->insertInJobEvents(copyOf(JobEventGroupSpec::FlatRateType, u"Travel (non-billable)"_s, {{u"jobEventRate"_s, 60.0}, {u"nonBillable"_s, 1}}),
                              QString(), -1, m_first, false);
    // Opens the group, or the running child would not be in the picture.
    m_list->outlineView()->expandAll();
    // Makes the group's row bold in the first pictures. It is stopped before the estimate ones.
    running->setTimerRunning(true);
    QVERIFY(m_list->selectJobEvent(u"Cables-id"_s));
    grabLightAndDark(*view, u"jobeventlist-work"_s);
    running->setTimerRunning(false);
    m_list->currentProject()->setProjectDisplayCode(ProjectSpec::EstimateList);
    // The same project is passed in again so that the name column takes the title for estimates.
    m_list->setCurrentProject(m_list->currentProject(), false);
    grabLightAndDark(*view, u"jobeventlist-estimate"_s);
    view->hide();
}

// The class is declared in a source file, so its moc output has to be included here, after the
// declaration, for the slots to be found and run.
QTEST_MAIN(TestJobEventListController)
#include "tst_jobeventlistcontroller.moc"
