/*
 * Exercises a table model's drag and drop by calling mimeData(), canDropMimeData() and
 * dropMimeData() directly, with no mouse events. Before each test function init() starts the
 * service, stores one client with three projects and shows them in the list, so the tests can
 * address rows 0 to 2; cleanup() takes all of it down again. Filed events are reported through a
 * callback in the shared SubsystemEntries, which collects their identifiers in m_filed for the
 * drop tests to check. Payloads are built separately from the type they are stored under, so a
 * test can pair a type with contents that do not belong to it.
 */
#include "ProjectsTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "panes/DraggedProjects.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListDragAndDrop.h"
#include "panes/projects/ProjectListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectFilter.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace DnD = ProjectListDragAndDrop;

namespace {

std::unique_ptr<QMimeData> mime(const QString &type, const QByteArray &payload)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(type, payload);
    return data;
}

// Appends each copy's identifier in the order of the events, so a later comparison also checks the
// order of filing. `identifiers` must not be null. A count of 3 gives the names "Call 0", "Call 1"
// and "Call 2".
QByteArray timedEvents(int count, QStringList *identifiers)
{
    // Copies of timed events as the quick timers keep them.
    QList<JobEventGroupSpecPtr> events;
    for (int i = 0; i < count; ++i) {
        const JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        made->setJobEventName(u"Call %1"_s.arg(i));
        const JobEventGroupSpecPtr event = jobEventSpec(*made);
        identifiers->append(event->uniqueIdentifier());
        events.append(event);
    }
    return JobEventSpecFactory::dataWithJobEvents(events);
}

} // namespace

// Projects dragged out of the table and quick timer events dropped on a project, against
// the in-process service: what a drag carries, which drops are taken, payloads that are
// not what they claim, and events leaving the quick timers only once filed.
class TestProjectListDragAndDrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void dragOut();
    void readProjects_data();
    void readProjects();
    void dropRules_data();
    void dropRules();
    void threeEventsDropped();
    void foreignEventsFileNothing();

private:
    std::optional<QTemporaryDir> m_root;
    AnsweringAlerts m_alerts;
    // Declared after m_alerts and therefore destroyed before it, should cleanup() not have reset
    // it already.
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_list;
    // Emptied by init(), so it holds only what was reported since the current test began.
    QStringList m_filed;
};

void TestProjectListDragAndDrop::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // The tests pick projects by row, so a filter or sort order left in the defaults must not
    // decide which rows appear or where.
    defaults.removeObjectForKey(ProjectFilter::OptionsKey);
    defaults.removeObjectForKey(ProjectListController::SortDescriptorKey);
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    m_alertsHook.emplace(m_alerts);
    m_filed.clear();
    // Appending gives the same result whether the identifiers arrive in one call or one at a time.
    SubsystemEntries::shared().registerQuickTimerEventsFiled([this](const QStringList &identifiers) { m_filed += identifiers; });
    m_clients = std::make_unique<ClientListController>();
    m_list = std::make_unique<ProjectListController>();
    QVERIFY(ProjectsTest::startService(*m_clients));
    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    QVERIFY(smith);
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s}) {
        ProjectsTest::Values values;
        values.name = name;
        QVERIFY(!ProjectsTest::makeProject(smith->uniqueIdentifier(), values).isEmpty());
    }
    m_list->setCurrentClients({ClientListController::clientSpecForId(smith->uniqueIdentifier())});
    // Checked without waiting: the list is already filled when setCurrentClients() returns.
    QCOMPARE(m_list->projects().size(), 3);
}

void TestProjectListDragAndDrop::cleanup()
{
    // The list goes before the client controller created ahead of it, and both go while the
    // service still runs. The temporary directory is removed last because the data root in the
    // defaults points to it.
    m_list.reset();
    m_clients.reset();
    ProjectsTest::stopService();
    SubsystemEntries::resetShared();
    m_alertsHook.reset();
    m_root.reset();
}

void TestProjectListDragAndDrop::dragOut()
{
    const ProjectListModel &model = *m_list->model();
    // Rows in table order, whatever order the cells came in.
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(2, 1), model.index(0, 0), model.index(2, 0)}));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{DraggedProjects::MimeType});
    const std::optional<QList<ProjectSpecPtr>> projects = DraggedProjects::read(*data);
    QVERIFY(projects);
    // Three cells were passed but they cover two rows: (2,1) and (2,0) count once, which leaves
    // rows 0 and 2.
    QCOMPARE(projects->size(), 2);
    QCOMPARE(projects->at(0)->uniqueIdentifier(), model.project(0)->uniqueIdentifier());
    QCOMPARE(projects->at(1)->uniqueIdentifier(), model.project(2)->uniqueIdentifier());
    QCOMPARE(projects->at(1)->clientIdentifier(), model.project(2)->clientIdentifier());
    // Without cells the result is null, and Qt's item views start no drag without data.
    QVERIFY(!model.mimeData({}));
}

void TestProjectListDragAndDrop::readProjects_data()
{
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("empty") << QByteArray();
    // Begins with the signature of a binary property list, so the refusal has to come from what
    // follows it.
    QTest::newRow("not an archive") << QByteArray("bplist00 garbage");
    QTest::newRow("client copies") << KeyedArchiver::archivedObjects(QList<ClientSpecPtr>{std::make_shared<ClientSpec>()});
    // A well-formed archive of an empty list is refused as well, so a successful read means at
    // least one project.
    QTest::newRow("no projects") << KeyedArchiver::archivedObjects(QList<ProjectSpecPtr>{});
    QTest::newRow("over the bound") << QByteArray(DraggedProjects::MaximumPayload + 1, 'x');
}

void TestProjectListDragAndDrop::readProjects()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!DraggedProjects::read(*mime(DraggedProjects::MimeType, payload)));
}

void TestProjectListDragAndDrop::dropRules_data()
{
    // `row` and `parentRow` follow Qt's drop convention: -1 with a valid parent is a drop on that
    // item, a row without a parent is a gap between rows, and -1 for both is the empty area.
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("parentRow");
    QTest::addColumn<bool>("accepted");

    const QString events = DnD::QuickTimerEventsMimeType;
    QTest::newRow("events onto a project") << QStringList{events} << -1 << 1 << true;
    QTest::newRow("events between rows") << QStringList{events} << 1 << -1 << false;
    QTest::newRow("events below the last row") << QStringList{events} << -1 << -1 << false;
    QTest::newRow("this table's own projects") << QStringList{DraggedProjects::MimeType} << -1 << 1 << false;
    // The projects type decides here: the same drop with events alone is accepted.
    QTest::newRow("projects carrying events too") << QStringList{DraggedProjects::MimeType, events} << -1 << 1 << false;
    QTest::newRow("text") << QStringList{u"text/plain"_s} << -1 << 1 << false;
}

void TestProjectListDragAndDrop::dropRules()
{
    QFETCH(QStringList, types);
    QFETCH(int, row);
    QFETCH(int, parentRow);
    QFETCH(bool, accepted);

    QMimeData data;
    // The contents are a mere "x", yet events onto a project are still accepted, so this stage
    // judges by type and position and leaves the payload to the drop itself.
    for (const QString &type : std::as_const(types))
        data.setData(type, "x");
    const ProjectListModel &model = *m_list->model();
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : model.index(parentRow, 0);
    QCOMPARE(model.canDropMimeData(&data, Qt::CopyAction, row, -1, parent), accepted);
}

void TestProjectListDragAndDrop::threeEventsDropped()
{
    QStringList identifiers;
    const auto data = mime(DnD::QuickTimerEventsMimeType, timedEvents(3, &identifiers));
    // Fetched before the drop, because the drop reloads the list; the shared pointer keeps this
    // copy usable afterwards.
    const ProjectSpecPtr target = m_list->model()->project(1);
    QVERIFY(m_list->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, m_list->model()->index(1, 0)));
    // Each event was filed, then left the quick timers.
    QCOMPARE(m_filed, identifiers);
    // Asks the service rather than the list, so the count proves the events were stored under the
    // target project.
    const auto filed = NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(target->uniqueIdentifier());
    QCOMPARE(filed.size(), 3);
    // The list came back from the service.
    QCOMPARE(m_list->projects().size(), 3);
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestProjectListDragAndDrop::foreignEventsFileNothing()
{
    // Projects under the events' type: nothing is filed and nothing leaves the quick timers.
    const auto data = mime(DnD::QuickTimerEventsMimeType, KeyedArchiver::archivedObjects(m_list->projects()));
    // Type and position match an accepted drop, so only reading the payload can turn it down.
    QVERIFY(!m_list->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, m_list->model()->index(0, 0)));
    QVERIFY(m_filed.isEmpty());
    QVERIFY(NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_list->projects().first()->uniqueIdentifier()).isEmpty());
}

QTEST_MAIN(TestProjectListDragAndDrop)
#include "tst_projectlistdraganddrop.moc"
