#include "SpecTestSupport.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectDelegate.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Returns the object and not its bytes, so that it can be put into a list or into a group's
// children and be archived together with them.
ArchivablePtr fake(const QString &className, const QVariantMap &values)
{
    return std::make_shared<FakeArchive>(className, values);
}

// A quantity of one at the amount, so that its earnings are the amount.
ArchivablePtr leaf(const QString &name, int paid, double amount = 10, bool nonBillable = false)
{
    // The name doubles as the identifier, so names must differ within a list. For paid, the tests
    // use 0 for work still to be billed, -1 for invoiced work and 1 for paid work.
    return fake(u"QuantityJobEventSpec"_s,
                {{u"jobEventName"_s, name},
                 {u"uniqueIdentifier"_s, name},
                 {u"jobEventType"_s, 2},
                 {u"jobEventPaid"_s, paid},
                 {u"quantity"_s, 1.0},
                 {u"jobEventRate"_s, amount},
                 {u"nonBillable"_s, nonBillable}});
}

// The rate of 10 is the group's own and unrelated to its children's amounts; groupRows() uses it
// to tell a group that shows its rate from one that leaves it to the rows below.
ArchivablePtr group(const QString &name, bool expanded, const QVariantList &children, bool nonBillable = false)
{
    return fake(u"JobEventGroupSpec"_s,
                {{u"jobEventName"_s, name},
                 {u"uniqueIdentifier"_s, name},
                 {u"jobEventType"_s, 5},
                 {u"jobEventRate"_s, 10.0},
                 {u"expanded"_s, expanded},
                 {u"nonBillable"_s, nonBillable},
                 {u"children"_s, children}});
}

// The lists travel as archived bytes, the form in which ServingConnection hands them out.
QByteArray listData(const QVariantList &events)
{
    return KeyedArchiver::archivedValue(events);
}

// Takes the names of the given level and does not descend into children, so a child appears in the
// result only if it was made a row of its own.
QStringList names(const QList<JobEventGroupSpecPtr> &events)
{
    QStringList all;
    for (const auto &event : events)
        all.append(event->jobEventName());
    return all;
}

// The data service's lists of one project.
class ServingConnection : public ConnectionHooks
{
public:
    // The identifier is ignored here and in the next two functions, so a default-constructed
    // ProjectSpec is enough to receive the lists.
    QByteArray jobEventsForProjectWithId(const QString &) const override { return shown; }
    QByteArray workJobEventsForProject(const QString &) const override { return work; }
    QByteArray retainerJobEventsForProjectWithId(const QString &) const override { return retainers; }
    QByteArray shown;
    QByteArray work;
    QByteArray retainers;
};

class ClientTable : public InterfaceHooks
{
public:
    // QHash::value() yields a null pointer for an identifier that is not in the table, which is
    // how a test presents an unknown client.
    std::shared_ptr<ClientSpec> clientSpecForId(const QString &identifier) const override { return clients.value(identifier); }
    QHash<QString, std::shared_ptr<ClientSpec>> clients;
};

// Gives a stored project its client. Only the client name and the project number carry a value;
// the remaining functions are there because the interface needs them and do nothing.
class OwningClient : public ProjectDelegate
{
public:
    QString nextProjectNumber() override { return u"1"_s; }
    void incrementLastProjectNumber(const QString &) override { }
    bool checkTimerRunning() const override { return false; }
    void setTimerRunning(bool) override { }
    QVariant rateForConnectedUserInfo(const QVariantMap &) const override { return {}; }
    QString clientName() const override { return u"Acme"_s; }
};

// Goes through the archive bytes, so the values take the same path as a real decoding. The result
// is null when the archive cannot be read, which unreadableArchives() relies on.
ProjectSpecPtr decodedProject(const QVariantMap &values)
{
    return ProjectSpec::initWithData(FakeArchive(ProjectSpec::ArchiveClassName, values).data());
}

} // namespace

class TestProjectSpec : public QObject
{
    Q_OBJECT

private:
    TestClock m_time;
    ServingConnection m_service;
    // Optional, so that init() can install the hook anew for each row and noServiceNoRows() can
    // take it away early.
    std::optional<ScopedHook<ConnectionHooks>> m_installedService;

private Q_SLOTS:
    void init()
    {
        // Amounts such as "$10.00" are compared as text, so the locale is fixed and the machine's
        // own settings play no part.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // rowsFollowTheUsersSortOrder() and derivedAnswers() set these two keys in the shared
        // defaults; left in place, they would change row order and time texts in later tests.
        Defaults::standard().removeObjectForKey(ProjectSpec::JobEventsSortDescriptorsKey);
        Defaults::standard().removeObjectForKey(u"showTimeInDecimal"_s);
        // Empties the lists of the previous test. The tests fill this same object after the hook
        // is installed, so it must be assigned in place and not replaced.
        m_service = {};
        m_installedService.emplace(m_service);
    }

    // Resetting an empty optional does nothing, so this also works after noServiceNoRows() has
    // already removed the hook.
    void cleanup() { m_installedService.reset(); }

    void copyOfAStoredProject()
    {
        // Declared before the project, which is given just a pointer to it, so the client is still
        // there when the project is destroyed.
        OwningClient client;
        Project project;
        project.setDelegate(&client);
        project.setProjectName(u"Website"_s);
        project.setProjectNotes(u"two pages"_s);
        project.setProjectDueDate(kNow.addDays(10));
        project.setClientIdentifier(u"C-1"_s);
        project.setSyncDirection(2);
        auto work = std::make_shared<TimedJobEvent>();
        work->setHours(1);
        work->setMinutes(30);
        // One and a half hours at 100 make the 150 that the copy must report as earnings, with 1
        // hour and 30 minutes as its time.
        work->setJobEventRate(100);
        project.insertInJobEvents(work, 0);

        const auto copy = projectSpec(project);
        QCOMPARE(copy->uniqueIdentifier(), project.uniqueIdentifier());
        QCOMPARE(copy->projectName(), u"Website"_s);
        QCOMPARE(copy->projectNumber(), project.projectNumber());
        QCOMPARE(copy->clientName(), u"Acme"_s);
        QCOMPARE(copy->projectEarnings(), 150.0);
        QCOMPARE(copy->projectBalance(), project.projectBalance());
        QCOMPARE(copy->hours(), 1);
        QCOMPARE(copy->minutes(), 30);
        QCOMPARE(copy->projectTime(), u"01:30"_s);
        QCOMPARE(copy->syncDirection(), 2);
        QCOMPARE(copy->includeInAnalysis(), 1u);
        // projectSpec() copies the project's own values and leaves out the events and the invoice
        // information; these come from jobEventSpecs() and from the invoice and report variants.
        QVERIFY(copy->jobEvents().isEmpty());
        QVERIFY(copy->invoiceInfo().isEmpty());

        const QByteArray data = copy->data();
        const auto decoded = ProjectSpec::initWithData(data);
        QVERIFY(decoded);
        // Encoding the decoded copy must give the same bytes, so a value that is lost or changed
        // on the way shows up here even if no line below compares it.
        QCOMPARE(decoded->data(), data);
        // The decoded copy has no stored project or delegate behind it, so the client's name has
        // to be in the archive.
        QCOMPARE(decoded->clientName(), u"Acme"_s);
        QCOMPARE(decoded->projectDueDate(), kNow.addDays(10));
        project.setDelegate(nullptr);
    }

    void copiesForDocumentsCarryTheirInformation()
    {
        Project project;
        auto work = std::make_shared<TimedJobEvent>();
        work->setHours(2);
        // Two hours at 50 give the total of 100 expected in both documents.
        work->setJobEventRate(50);
        project.insertInJobEvents(work, 0);
        const auto invoice = projectSpecForInvoice(project);
        const auto report = projectSpecForReport(project);
        // Read as a Decimal and compared exactly, with no floating-point tolerance.
        QCOMPARE(invoice->invoiceInfo().value(u"invoiceTotalEarnings"_s).value<Decimal>(), Decimal::fromInt(100));
        QCOMPARE(report->invoiceInfo().value(u"invoiceTotalEarnings"_s).value<Decimal>(), Decimal::fromInt(100));
        QVERIFY(invoice->invoiceInfo().contains(u"employees"_s));

        // A copy of a copy keeps the information and drops the rows.
        invoice->insertInJobEvents(jobEventSpec(*work), 0);
        const auto again = invoice->copy();
        QVERIFY(again->jobEvents().isEmpty());
        QCOMPARE(again->invoiceInfo().value(u"invoiceTotalEarnings"_s).value<Decimal>(), Decimal::fromInt(100));
        // The invoice copy holds a row by now and the new copy holds none, yet their bytes agree:
        // rows do not go into the archive.
        QCOMPARE(again->data(), invoice->data());
    }

    void unreadableArchives()
    {
        const auto bare = decodedProject({{u"projectName"_s, u"P"_s}});
        QVERIFY(bare);
        QCOMPARE(bare->includeInAnalysis(), 1u); // absent keys keep a new copy's values
        // A missing identifier is filled in and not left empty. The length of 36 is that of a UUID
        // written with hyphens and without braces.
        QCOMPARE(bare->uniqueIdentifier().size(), 36);
        // Expected messages are announced before the call that logs them, and QTest fails the test
        // if one does not arrive. So these lines check the warning as well as the null result.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a project copy:.*projectEarnings.*"_s));
        QVERIFY(!decodedProject({{u"projectEarnings"_s, u"lots"_s}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a project copy:.*"_s));
        // A list where a map belongs makes the whole archive unreadable; the copy is not returned
        // with that one value missing.
        QVERIFY(!decodedProject({{u"invoiceInfo"_s, QVariantList{1, 2}}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a project copy:.*not allowed.*"_s));
        // These bytes are a well-formed archive, but of a job event group. The class is refused,
        // hence a different message from the one for a bad value.
        QVERIFY(!ProjectSpec::initWithData(JobEventGroupSpec().data()));
    }

    void derivedAnswers()
    {
        // Open, due one day before kNow, and with 120 earned against an estimate of 100, so both
        // the status and the estimate image warn.
        const auto late = decodedProject({{u"projectStatus"_s, 0},
                                          {u"projectDueDate"_s, kNow.addDays(-1)},
                                          {u"projectEstimate"_s, 100.0},
                                          {u"projectEarnings"_s, 120.0},
                                          {u"projectNumber"_s, u" 2009000000001-B"_s},
                                          {u"projectDisplayCode"_s, 1}});
        QVERIFY(late->projectOpen() && !late->isClosed());
        QCOMPARE(late->projectStatusImage(), u"alert_image.tif"_s);
        QCOMPARE(late->projectEstimateImage(), u"alert_image.tif"_s);
        // The leading space and everything from the hyphen on are dropped. The remaining number
        // needs 64 bits, as it is far above the 32-bit limit of about 2.1 thousand million.
        QCOMPARE(late->projectNumberAsLongLong(), qint64(2009000000001));
        QCOMPARE(late->projectDisplayCodeIdentifier(), u"estimate"_s);

        // The due date and the amounts are those of the late project. With the status changed to
        // closed, neither image warns any more.
        const auto closed = decodedProject({{u"projectStatus"_s, 1},
                                            {u"projectDueDate"_s, kNow.addDays(-1)},
                                            {u"projectEstimate"_s, 100.0},
                                            {u"projectEarnings"_s, 120.0},
                                            {u"projectDisplayCode"_s, 2}});
        QVERIFY(closed->projectClosed() && closed->isClosed() && !closed->projectOnHold());
        QVERIFY(closed->projectStatusImage().isNull());
        QVERIFY(closed->projectEstimateImage().isNull());
        QCOMPARE(closed->projectDisplayCodeIdentifier(), u"work"_s);
        QVERIFY(decodedProject({{u"projectStatus"_s, 3}})->projectCancelled());
        QVERIFY(decodedProject({{u"projectDueDate"_s, kNow.addDays(1)}})->projectStatusImage().isNull());

        const auto timed = decodedProject({{u"hours"_s, 1}, {u"minutes"_s, 30}, {u"projectTime"_s, u"01:30"_s}});
        QCOMPARE(timed->projectTime(), u"01:30"_s);
        // The setting is read when the time is asked for, so the same copy changes its answer. The
        // archived text still says 01:30, and 1.5 is what 1 hour and 30 minutes make.
        Defaults::standard().setValue(u"showTimeInDecimal"_s, true);
        QCOMPARE(timed->projectTime(), u"1.5"_s);
    }

    void invoiceRowsOfTheShownList()
    {
        // The shown list is the estimate: its events, then the unbilled retainers.
        m_service.shown = listData(
            {QVariant::fromValue(leaf(u"estimate"_s, 0)), QVariant::fromValue(leaf(u"invoiced"_s, -1)), QVariant::fromValue(leaf(u"free"_s, 0, 10, true))});
        // The work list differs from the shown one by name, so the results reveal which of the two
        // lists each document was built from.
        m_service.work = listData({QVariant::fromValue(leaf(u"work"_s, 0)), QVariant::fromValue(leaf(u"invoiced"_s, -1)),
                                   QVariant::fromValue(leaf(u"paid"_s, 1)), QVariant::fromValue(leaf(u"free"_s, 0, 10, true))});
        // The open retainer is marked non-billable and has a negative amount, and still has to
        // appear: the rule that drops the event "free" does not apply to retainers.
        m_service.retainers = listData({QVariant::fromValue(leaf(u"retainer"_s, 0, -50, true)), QVariant::fromValue(leaf(u"used retainer"_s, 1))});
        const ProjectSpec project;
        // From the shown list "invoiced" is dropped because it was billed and "free" because it is
        // not billable. Of the retainers the used one is dropped.
        QCOMPARE(names(project.jobEventsForInvoice()), (QStringList{u"estimate"_s, u"retainer"_s}));
        // A report reads the work list even while the estimate is shown. It keeps invoiced and
        // paid work and drops the non-billable event and the used retainer.
        QCOMPARE(names(project.jobEventsForReport()), (QStringList{u"work"_s, u"invoiced"_s, u"paid"_s, u"retainer"_s}));
        QCOMPARE(names(project.retainerEventsForInvoice()), QStringList{u"retainer"_s});
    }

    void groupRows_data()
    {
        QTest::addColumn<QVariantList>("work");
        QTest::addColumn<QStringList>("invoice");
        QTest::addColumn<QStringList>("report");
        // Compared only when the invoice has rows, so the 0.0 of the cases without any is just a
        // filler.
        QTest::addColumn<double>("groupEarnings");
        // Two open events of 10 and a paid one of 10. An invoice bills 20 for the group, not 30.
        const QVariantList mixed{QVariant::fromValue(leaf(u"a"_s, 0)), QVariant::fromValue(leaf(u"b"_s, 0)), QVariant::fromValue(leaf(u"paid"_s, 1))};
        // A collapsed group is one invoice line without its children, while a report lists the
        // children whether the group is expanded or not.
        QTest::newRow("collapsed, partly paid") << QVariantList{QVariant::fromValue(group(u"G"_s, false, mixed))} << QStringList{u"G"_s}
                                                << QStringList{u"G"_s, u"a"_s, u"b"_s, u"paid"_s} << 20.0;
        // Expanding adds the open children below the group on the invoice. The paid child stays
        // off it but remains in the report.
        QTest::newRow("expanded, partly paid") << QVariantList{QVariant::fromValue(group(u"G"_s, true, mixed))} << QStringList{u"G"_s, u"a"_s, u"b"_s}
                                               << QStringList{u"G"_s, u"a"_s, u"b"_s, u"paid"_s} << 20.0;
        // The group and its child are both non-billable, so nothing is left for either document.
        QTest::newRow("non-billable throughout") << QVariantList{QVariant::fromValue(
            group(u"G"_s, true, {QVariant::fromValue(leaf(u"a"_s, 0, 10, true))}, true))}
                                                 << QStringList{} << QStringList{} << 0.0;
        // Billed and paid work stays in reports.
        QTest::newRow("all billed") << QVariantList{QVariant::fromValue(
            group(u"G"_s, true, {QVariant::fromValue(leaf(u"paid"_s, 1)), QVariant::fromValue(leaf(u"invoiced"_s, -1))}))}
                                    << QStringList{} << QStringList{u"G"_s, u"paid"_s, u"invoiced"_s} << 0.0;
        // A billable group without children gives no row in either document, although it has a
        // rate of its own.
        QTest::newRow("empty group") << QVariantList{QVariant::fromValue(group(u"G"_s, true, {}))} << QStringList{} << QStringList{} << 0.0;
    }

    void groupRows()
    {
        QFETCH(QVariantList, work);
        QFETCH(QStringList, invoice);
        QFETCH(QStringList, report);
        QFETCH(double, groupEarnings);
        // The invoice reads the shown list and the report the work list, so both get the same
        // events and differ by their rules alone.
        m_service.shown = listData(work);
        m_service.work = listData(work);
        const ProjectSpec project;
        const auto invoiceRows = project.jobEventsForInvoice();
        QCOMPARE(names(invoiceRows), invoice);
        QCOMPARE(names(project.jobEventsForReport()), report);
        // first() must not be called on an empty list, and some cases expect no invoice rows.
        if (!invoiceRows.isEmpty()) {
            // Only what is billed now is summed, and an expanded group leaves its rate to
            // the rows below it.
            QCOMPARE(invoiceRows.first()->jobEventEarnings(), groupEarnings);
            QCOMPARE(invoiceRows.first()->jobEventRateString(), invoiceRows.first()->expanded() ? u"$0.00"_s : u"$10.00"_s);
        }
    }

    void retainerGroups()
    {
        m_service.retainers = listData(
            {QVariant::fromValue(group(u"R"_s, true, {QVariant::fromValue(leaf(u"used"_s, 1)), QVariant::fromValue(leaf(u"open"_s, 0, 10, true))}))});
        const auto rows = ProjectSpec().retainerEventsForInvoice();
        // Here the child comes before its group, the reverse of the order that
        // jobEventsForInvoice() gives for work groups.
        QCOMPARE(names(rows), (QStringList{u"open"_s, u"R"_s}));
        // The used child is gone from the group itself too, not just from the rows, so one of its
        // two children remains.
        QCOMPARE(rows.last()->children().size(), 1);
    }

    void rowsFollowTheUsersSortOrder()
    {
        // Neither level is in name order, neither b, G, a nor z, y within the group, so each
        // sorting below has something to move.
        m_service.work = listData({QVariant::fromValue(leaf(u"b"_s, 0)),
                                   QVariant::fromValue(group(u"G"_s, true, {QVariant::fromValue(leaf(u"z"_s, 0)), QVariant::fromValue(leaf(u"y"_s, 0))})),
                                   QVariant::fromValue(leaf(u"a"_s, 0))});
        const ProjectSpec project;
        Defaults::standard().setValue(ProjectSpec::JobEventsSortDescriptorsKey,
                                      QVariantList{QVariantMap{{u"key"_s, u"jobEventName"_s}, {u"ascending"_s, false}}});
        // Descending, ignoring case: G, b, a. A comparison by character code would put the capital
        // G last. The children are sorted within their group and stay below it, as z, y.
        QCOMPARE(names(project.jobEventsForReport()), (QStringList{u"G"_s, u"z"_s, u"y"_s, u"b"_s, u"a"_s}));
        Defaults::standard().setValue(ProjectSpec::JobEventsSortDescriptorsKey,
                                      QVariantList{QVariantMap{{u"key"_s, u"jobEventName"_s}, {u"ascending"_s, true}}});
        // The same copy follows the changed setting, because the descriptors are read on each
        // request. The children turn round as well, to y, z.
        QCOMPARE(names(project.jobEventsForReport()), (QStringList{u"a"_s, u"b"_s, u"G"_s, u"y"_s, u"z"_s}));
        // Unreadable settings leave the data service's order.
        Defaults::standard().setValue(ProjectSpec::JobEventsSortDescriptorsKey, QByteArray("typedstream"));
        QTest::ignoreMessage(QtWarningMsg, "cannot read the job event sort order; documents keep the data service's order");
        // The order is exactly that of listData() above, at both levels.
        QCOMPARE(names(project.jobEventsForReport()), (QStringList{u"b"_s, u"G"_s, u"z"_s, u"y"_s, u"a"_s}));
    }

    // All shown events, not only the rows, each with the copy as its project.
    void nonBillableEventsOfTheShownList()
    {
        // The last entry is an empty, collapsed group. It would give no document row, but it
        // counts as a non-billable event of the list.
        m_service.shown = listData({QVariant::fromValue(leaf(u"billable"_s, 0)), QVariant::fromValue(leaf(u"free"_s, 0, 10, true)),
                                    QVariant::fromValue(group(u"free group"_s, false, {}, true))});
        // Held by a shared pointer, since each event found hands that pointer back as its project.
        const auto project = std::make_shared<ProjectSpec>();
        // The copy's own list is empty, so the events found below can only come from the data
        // service.
        QVERIFY(project->jobEvents().isEmpty());
        const auto free = project->filterExpenseEvents(false, u"nonBillableJobEvents"_s);
        QCOMPARE(names(free), (QStringList{u"free"_s, u"free group"_s}));
        QCOMPARE(free.first()->projectSpec(), project);
    }

    void noServiceNoRows()
    {
        // Undoes what init() installed. Without a service the lists must come out empty, and
        // asking for them must do no harm.
        m_installedService.reset();
        const ProjectSpec project;
        QVERIFY(project.jobEventsForInvoice().isEmpty());
        QVERIFY(project.jobEventsForReport().isEmpty());
        QVERIFY(project.nonBillableJobEvents().isEmpty());
    }

    void jobEventRows()
    {
        const auto project = std::make_shared<ProjectSpec>();
        const auto group = JobEventSpecFactory::initWithData(
            FakeArchive(u"JobEventGroupSpec"_s, {{u"children"_s, QVariantList{QVariant::fromValue(leaf(u"a"_s, 0))}}}).data());
        const auto single = JobEventSpecFactory::initWithData(std::static_pointer_cast<FakeArchive>(leaf(u"b"_s, 0))->data());
        // Inserted before the group's child is asked for its project: inserting a group sets the
        // project on its children too.
        project->insertInJobEvents(group, 0);
        // Index 5 lies past the end of a list of one, and the event is appended. The replacement
        // at index 1 further down depends on that.
        project->insertInJobEvents(single, 5);
        QCOMPARE(group->childAtIndex(0)->projectSpec(), project);
        // An event at the top level has no parent and gives a null pointer; a child gives its
        // group.
        QCOMPARE(project->parentForItem(single.get()), nullptr);
        QCOMPARE(project->parentForItem(group->childAtIndex(0).get()), group);
        QCOMPARE(project->earningsFromTaxes1(), 0.0);

        // Declared before the observer, whose callback writes into it by reference, so that it is
        // destroyed after the observer has gone.
        QList<QVariantMap> posted;
        const ScopedObserver observer(u"jobEvents"_s, project.get(), [&posted](const Notification &n) { posted.append(n.userInfo); });
        const auto replacement = single->copy();
        // A replacement must post one notification, not a removal followed by an insertion, and it
        // carries the index 1. The new event is given the project as well.
        project->replaceObjectInJobEventsAtIndex(1, replacement);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().value(ChangeNotifications::IndexUserInfoKey).toUInt(), 1u);
        QCOMPARE(replacement->projectSpec(), project);

        project->removeInJobEvents(single, 1); // no longer there: nothing happens
        QCOMPARE(project->jobEvents().size(), 2);
        // The object decides and not the index: the replacement stands at 1, yet passing 0 removes
        // it and leaves the group at 0 alone.
        project->removeInJobEvents(replacement, 0);
        QCOMPARE(project->jobEvents(), QList<JobEventGroupSpecPtr>{group});
    }

    void timersOfTheShownLists()
    {
        // The object lives outside the inner block, so it outlasts the hook that refers to it.
        class Lists : public InterfaceHooks
        {
        public:
            QList<JobEventGroupSpecPtr> jobEventListJobEvents() const override { return events; }
            QList<JobEventGroupSpecPtr> events;
        } lists;
        bool before = false;
        bool after = false;
        {
            const ScopedHook<InterfaceHooks> installed(lists);
            const ProjectSpec project;
            before = project.checkTimerRunning();
            // The same project is asked again after the list has changed, so the answer must come
            // from the events shown at that moment and not from a stored state.
            lists.events = {JobEventSpecFactory::initWithData(FakeArchive(u"TimedJobEventSpec"_s, {{u"timerRunning"_s, true}}).data())};
            after = project.checkTimerRunning();
        }
        QVERIFY(!before);
        QVERIFY(after);
    }

    void matchingCopies()
    {
        const auto a = decodedProject({{u"uniqueIdentifier"_s, u"A"_s}});
        const auto b = decodedProject({{u"uniqueIdentifier"_s, u"B"_s}});
        const auto otherA = decodedProject({{u"uniqueIdentifier"_s, u"A"_s}});
        // Copies match by identifier, not by object. The result takes its entries from the first
        // list, in order and with duplicates, so a comes back twice and otherA not at all.
        QCOMPARE(ProjectSpec::projectSpecsMatchingProjectSpecs({a, b, a}, {otherA}), (QList<ProjectSpecPtr>{a, a}));
    }

    void transactionForTheFinanceApplication_data()
    {
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<QVariant>("sentName");
        QTest::newRow("the client's name") << u"Website"_s << u"Acme"_s << QVariant(u"Acme"_s);
        QTest::newRow("no client: the project's name") << u"Website"_s << QString() << QVariant(u"Website"_s);
        QTest::newRow("a client without name: the project's name") << u"Website"_s << u""_s << QVariant(u"Website"_s);
        // The key is then missing, and QVariantMap::value() returns an invalid variant for it,
        // equal to the one expected here.
        QTest::newRow("no name at all: left out") << u""_s << u""_s << QVariant();
    }

    void transactionForTheFinanceApplication()
    {
        QFETCH(QString, projectName);
        QFETCH(QString, clientName);
        QFETCH(QVariant, sentName);
        ClientTable table;
        QVariantMap sent;
        {
            const ScopedHook<InterfaceHooks> installed(table);
            // A null name leaves the table empty, so the project's C-1 leads to no client. The
            // other cases register a client under it, with or without a usable name.
            if (!clientName.isNull()) {
                auto client = std::make_shared<ClientSpec>();
                client->setClientCompany(clientName);
                table.clients.insert(u"C-1"_s, client);
            }
            const auto project = decodedProject(
                {{u"projectName"_s, projectName}, {u"clientIdentifier"_s, u"C-1"_s}, {u"projectEarnings"_s, 150.0}, {u"projectDueDate"_s, kNow}});
            // Has to run while the table is installed, because the client's name is looked up
            // through the hook at this point.
            sent = project->notificationDictionary();
        }
        // The keys are case-sensitive and not spelled alike: this one has a capital T after DN,
        // the following ones a small t.
        QCOMPARE(sent.value(u"DNTransactionName"_s), sentName);
        QCOMPARE(sent.value(u"DNtransactionAmount"_s).value<Decimal>(), Decimal::fromString(u"150"_s));
        QCOMPARE(sent.value(u"DNtransactionDate"_s).toDateTime(), kNow);
        QVERIFY(!sent.contains(u"DNtransactionMemo"_s));
    }

    // Exact to the cent however large, where a single-precision number loses the cents.
    void transactionAmountIsExact()
    {
        const auto project = decodedProject({{u"projectName"_s, u"Tower"_s}, {u"projectEarnings"_s, 100000.01}});
        const QVariant sent = project->notificationDictionary().value(u"DNtransactionAmount"_s);
        // The stored type is checked too, since a double that merely converts to the right value
        // should not pass.
        QCOMPARE(sent.userType(), qMetaTypeId<Decimal>());
        QCOMPARE(sent.value<Decimal>(), Decimal::fromString(u"100000.01"_s));
    }

    void sortComparisons_data()
    {
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QVariantMap>("left");
        QTest::addColumn<QVariantMap>("right");
        QTest::addColumn<int>("order");
        const QVariantMap alpha{{u"projectName"_s, u"alpha"_s}};
        const QVariantMap beta{{u"projectName"_s, u"Beta"_s}};
        // In these names descending means smallest first: alpha comes before Beta, which gives -1.
        // Case is ignored, as a capital B would otherwise sort before a small a.
        QTest::newRow("name descending") << u"projectNameDescending:"_s << alpha << beta << -1;
        QTest::newRow("name ascending") << u"projectNameAscending:"_s << alpha << beta << 1;
        // One hour and 30 minutes are 90, against 95 plus 0.5, so the left side comes first.
        QTest::newRow("time: minutes plus quantity") << u"projectTimeDescending:"_s << QVariantMap{{u"hours"_s, 1}, {u"minutes"_s, 30}}
                                                     << QVariantMap{{u"minutes"_s, 95}, {u"quantity"_s, 0.5}} << -1;
        // The sum of 95 and 0.9 is cut to 95 and not rounded to 96, so the two sides are equal.
        QTest::newRow("time: truncated") << u"projectTimeDescending:"_s << QVariantMap{{u"minutes"_s, 95}}
                                         << QVariantMap{{u"minutes"_s, 95}, {u"quantity"_s, 0.9}} << 0;
        // The identifiers C-1 and C-2 differ, but the comparison looks at the client names ACME
        // and acme, which count as equal.
        QTest::newRow("client names ignore case") << u"clientIdentifierAscending:"_s << QVariantMap{{u"clientIdentifier"_s, u"C-1"_s}}
                                                  << QVariantMap{{u"clientIdentifier"_s, u"C-2"_s}} << 0;
        // C-9 is in no table. Compared as identifiers it would follow C-1, but a client without a
        // name goes first.
        QTest::newRow("unknown client first") << u"clientIdentifierDescending:"_s << QVariantMap{{u"clientIdentifier"_s, u"C-9"_s}}
                                              << QVariantMap{{u"clientIdentifier"_s, u"C-1"_s}} << -1;
        QTest::newRow("absent date first") << u"projectDueDateDescending:"_s << QVariantMap{} << QVariantMap{{u"projectDueDate"_s, kNow}} << -1;
        // Ascending is the reverse, largest first, so 5 against 7.5 gives 1.
        QTest::newRow("earnings") << u"projectEarningsAscending:"_s << QVariantMap{{u"projectEarnings"_s, 5.0}} << QVariantMap{{u"projectEarnings"_s, 7.5}}
                                  << 1;
        QTest::newRow("status") << u"projectStatusDescending:"_s << QVariantMap{{u"projectStatus"_s, 2}} << QVariantMap{{u"projectStatus"_s, 2}} << 0;
    }

    void sortComparisons()
    {
        QFETCH(QString, comparison);
        QFETCH(QVariantMap, left);
        QFETCH(QVariantMap, right);
        QFETCH(int, order);
        // Installed for every row, though just the client comparisons look anything up in it.
        ClientTable table;
        auto acme = std::make_shared<ClientSpec>();
        acme->setClientCompany(u"ACME"_s);
        auto other = std::make_shared<ClientSpec>();
        other->setClientCompany(u"acme"_s);
        table.clients.insert(u"C-1"_s, acme);
        table.clients.insert(u"C-2"_s, other);
        int result = 0;
        {
            const ScopedHook<InterfaceHooks> installed(table);
            const ProjectSpec::Comparison compare = ProjectSpec::comparisonNamed(comparison);
            // Checked before the call, because a name that is not known gives an empty function,
            // as sortingByName() shows.
            QVERIFY(compare);
            result = compare(*decodedProject(left), *decodedProject(right));
        }
        QCOMPARE(result, order);
    }

    void sortingByName()
    {
        QList<ProjectSpecPtr> projects{decodedProject({{u"projectName"_s, u"beta"_s}}), decodedProject({{u"projectName"_s, u"Alpha"_s}}),
                                       decodedProject({{u"projectName"_s, u"gamma"_s}})};
        // Sorts the list in place; with the descending comparison the result runs from Alpha to
        // gamma.
        ProjectSpec::sortProjects(projects, ProjectSpec::comparisonNamed(u"projectNameDescending:"_s));
        QCOMPARE(projects.at(0)->projectName(), u"Alpha"_s);
        QCOMPARE(projects.at(2)->projectName(), u"gamma"_s);
        QVERIFY(!ProjectSpec::comparisonNamed(u"projectRateAscending:"_s));
    }

    void jobEventCopiesOfTheShownList()
    {
        Project project;
        auto work = std::make_shared<TimedJobEvent>();
        work->setJobEventName(u"work"_s);
        auto later = std::make_shared<TimedJobEvent>();
        later->setJobEventName(u"later"_s);
        auto estimate = std::make_shared<TimedJobEvent>();
        estimate->setJobEventName(u"estimate"_s);
        project.insertInJobEvents(work, 0);
        project.insertInJobEvents(later, 1);
        project.insertInEstimateJobEvents(estimate, 0);
        // A new project shows its work list, so the estimate event is not among the copies.
        QCOMPARE(names(jobEventSpecs(project)), (QStringList{u"work"_s, u"later"_s}));
        // The display code alone selects the list to copy. The events themselves are not touched,
        // and after the next switch the retainer list is empty because none were inserted.
        project.setProjectDisplayCode(Project::EstimateList);
        QCOMPARE(names(jobEventSpecs(project)), QStringList{u"estimate"_s});
        project.setProjectDisplayCode(Project::RetainerList);
        QVERIFY(jobEventSpecs(project).isEmpty());
    }

    void settingAStoredProjectFromACopy()
    {
        OwningClient client;
        Project source;
        source.setDelegate(&client);
        source.setProjectName(u"Website"_s);
        // Set explicitly, so that it differs from the "1" the client would hand out and shows that
        // the target takes over the copy's number.
        source.setProjectNumber(u"042"_s);
        source.setCalendarName(u"Work"_s);
        source.setProjectStartDate(kNow.addDays(-3));
        source.setProjectDueDate(kNow.addDays(10));
        source.setProjectCompleteStatus(1);
        source.setProjectStatus(ProjectSpec::OnHold);
        source.setEstimateSelected(true);
        auto call = std::make_shared<TimedJobEvent>();
        call->setJobEventName(u"call"_s);
        call->setHours(2);
        call->setJobEventRate(50);
        // Has neither time nor rate, so the folder adds nothing and the total stays at the 100 of
        // the call.
        auto inner = std::make_shared<TimedJobEvent>();
        inner->setJobEventName(u"inner"_s);
        auto folder = std::make_shared<JobEventGroup>();
        folder->setJobEventName(u"folder"_s);
        folder->insertInChildren(inner, 0);
        const auto copy = projectSpec(source);
        // projectSpec() brings no rows along, so the events to be written back are added to the
        // copy by hand.
        copy->insertInJobEvents(jobEventSpec(*call), 0);
        copy->insertInJobEvents(jobEventSpec(*folder), 1);

        Project target;
        target.setDelegate(&client);
        setPropertiesFromProjectSpec(target, *copy);
        QCOMPARE(target.projectName(), u"Website"_s);
        // The target takes over the source's identifier in place of its own, so both objects stand
        // for the same project.
        QCOMPARE(target.uniqueIdentifier(), source.uniqueIdentifier());
        QCOMPARE(target.projectNumber(), u"042"_s);
        QCOMPARE(target.calendarName(), u"Work"_s);
        QCOMPARE(target.projectStartDate(), kNow.addDays(-3));
        QCOMPARE(target.projectDueDate(), kNow.addDays(10));
        QCOMPARE(target.projectCompleteStatus(), 1);
        QCOMPARE(target.projectStatus(), int(ProjectSpec::OnHold));
        QVERIFY(target.estimateSelected());

        // The events are stored ones of the copies' kinds, registered with the project;
        // the copies stay out of the model and unchanged.
        QCOMPARE(target.jobEvents().size(), 2);
        const JobEventPtr madeCall = target.jobEvents().at(0);
        // Checks the kind of the stored object: a timed copy has to become a timed event again and
        // not a plain one.
        QVERIFY(dynamic_cast<TimedJobEvent *>(madeCall.get()));
        QCOMPARE(madeCall->jobEventName(), u"call"_s);
        QCOMPARE(madeCall->uniqueIdentifier(), call->uniqueIdentifier());
        QCOMPARE(madeCall->jobEventEarnings(), 100.0);
        // The cast brings the project to the interface type the event refers to, so that both
        // sides of the comparison have one pointer type.
        QCOMPARE(madeCall->project(), static_cast<JobEventOwner *>(&target));
        // The inner event sits inside the folder, so finding it by identifier shows that children
        // are registered as well as top-level events.
        QCOMPARE(target.jobEventForId(inner->uniqueIdentifier())->jobEventName(), u"inner"_s);
        QVERIFY(madeCall != call);
        // Two hours at 50 from the call and nothing from the folder.
        QCOMPARE(target.projectEarnings(), 100.0);
        QCOMPARE(copy->jobEvents().size(), 2);
        QCOMPARE(copy->jobEvents().at(1)->children().size(), 1);
        // Both projects point to the same local client and are released from it before the locals
        // go.
        source.setDelegate(nullptr);
        target.setDelegate(nullptr);
    }

    void dictionaryAndUnknownKeys()
    {
        const auto project = decodedProject({{u"projectName"_s, u"Website"_s}, {u"projectEstimate"_s, 80.0}, {u"projectDiscountRate"_s, 5.0}});
        const QVariantMap d = project->dictionary();
        QCOMPARE(d.value(u"projectName"_s).toString(), u"Website"_s);
        QCOMPARE(d.value(u"projectEstimate"_s).toDouble(), 80.0);
        QCOMPARE(d.value(u"projectDiscountRate"_s).toFloat(), 5.0f);
        QCOMPARE(d.value(u"jobEvents"_s).toList(), QVariantList());
        // A value that was not set is left out of the dictionary, not stored as an empty text.
        QVERIFY(!d.contains(u"projectNotes"_s));
        QTest::ignoreMessage(QtInfoMsg, "called nil key projectColour on project spec, returning nil");
        // An unknown key is no error: it logs a message and gives an invalid variant.
        QVERIFY(!project->valueForKey(u"projectColour"_s).isValid());
        // Edits go to the data service; the copy keeps its name.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no data service to send the change of \"projectName\""_s));
        // ServingConnection overrides just the three list functions, so nothing takes the change
        // and the warning is expected. The call still answers true, although the name stays as it
        // was.
        QVERIFY(project->takeValueForKey(u"renamed"_s, u"projectName"_s));
        QCOMPARE(project->projectName(), u"Website"_s);
    }
};

// Runs without a GUI application. The test class is declared in this source file, so the moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestProjectSpec)
#include "tst_projectspec.moc"
