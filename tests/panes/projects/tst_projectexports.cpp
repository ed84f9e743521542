#include "CalendarTestSupport.h"
#include "FinanceOnBus.h"
#include "JobEventsTestSupport.h"

#include "foundation/calendar/CalendarStore.h"
#include "foundation/numbers/CurrencyText.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/projects/Project.h"
#include "panes/FileExport.h"
#include "panes/billing/BillingWindowController.h"
#include "shell/FileManager.h"
#include "shell/exchange/InterAppCommunication.h"
#include "tests/DiskCutsShort.h"
#include "transfer/jobevents/JobEventExportRow.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;
using JobEventsTest::at;

namespace {

// A file manager on the private session bus, answering in a thread of its own because the
// program waits for its answer.
class StandInFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Called from the test's thread while ShowItems() may be running in the other one. It returns
    // a copy taken under the lock, so the caller can compare it after the lock is gone.
    QStringList shown() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public Q_SLOTS:
    // Runs in the manager's own thread when a call comes in over the bus. Addresses are appended
    // and not replaced, so a test that reveals twice finds two entries, the newest last. The
    // second argument, the startup id of the D-Bus interface, plays no part.
    void ShowItems(const QStringList &uris, const QString &)
    {
        const QMutexLocker lock(&m_mutex);
        m_shown.append(uris);
    }

private:
    // Mutable because shown() is const and still has to lock.
    mutable QMutex m_mutex;
    QStringList m_shown;
};

class FileManagerOnBus
{
public:
    // The connection has a name of its own, so the destructor can drop it by that name and leave
    // the program's default connection alone.
    FileManagerOnBus()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"file-manager"_s))
    {
        m_thread.start();
        m_manager->moveToThread(&m_thread);
        // The object is registered before the service name, so a caller that finds the name on the
        // bus also finds something to answer at the path.
        m_bus.registerObject(u"/org/freedesktop/FileManager1"_s, m_manager, QDBusConnection::ExportAllSlots);
        m_bus.registerService(FileManager::ServiceName);
    }
    // Undoes the constructor from the outside in: the name goes first so that no new caller is led
    // here, then the object and the connection, and last the manager and its thread.
    ~FileManagerOnBus()
    {
        m_bus.unregisterService(FileManager::ServiceName);
        m_bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
        QDBusConnection::disconnectFromBus(m_bus.name());
        // The manager belongs to the other thread, so it is deleted there. The blocking call
        // returns once the deletion is done; with a plain queued call, quit() could end the event
        // loop before the deletion ran.
        QMetaObject::invokeMethod(
            m_manager, [manager = m_manager] { delete manager; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        // Destroying a QThread that is still running aborts the program, so the destructor waits
        // until the thread has ended.
        m_thread.wait();
    }
    QStringList shown() const { return m_manager->shown(); }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    // Has no parent, because moveToThread() refuses an object that has one. The destructor above
    // therefore deletes it by hand.
    StandInFileManager *m_manager = new StandInFileManager;
};

} // namespace

// The project list's exports and actions against the in-process service: the tab-separated
// and QIF texts, the file they go to, due-date events in the calendar store, transactions
// and the file manager on a private session bus, and the invoices of projects.
class TestProjectExports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and around each data row, so no
    // row sees the events of another.
    void init();
    void cleanup();
    void tabSeparatedLine_data();
    void tabSeparatedLine();
    void exportGivesGroupsAsTheirChildren();
    void qifText();
    void exportFile();
    void dueDateEvents();
    void dueDateFailureStopsTheRest();
    void transactionKeepsItsCents();
    void revealInFileManager();
    void invoicesOfProjects();

private:
    ProjectListController &projects() { return *m_fixture.projects; }
    // The extension is five characters long with its dot; revealInFileManager() relies on that
    // when it cuts it off to get the older name.
    QString projectFile(const QString &identifier) const { return QDir(Project::projectSavePath()).filePath(identifier + u".juvo"_s); }

    JobEventsTest::Fixture m_fixture;
};

void TestProjectExports::init()
{
    // The expected texts are written in US forms such as 3/3/09 and $80.00, so the default locale
    // is fixed whatever the machine is set to.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_fixture.start());
    // The folder is stored before the shared calendar store is dropped, so that a store made
    // afterwards can take it up and the events stay inside the fixture's own folder.
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_fixture.root->filePath(u"Calendars"_s));
    CalendarStore::resetSharedCalendarStore();
}

// Drops the shared calendar store and the shared link to other programs along with the fixture, so
// that neither carries one test's folder or bus partners into the next.
void TestProjectExports::cleanup()
{
    m_fixture.stop();
    CalendarStore::resetSharedCalendarStore();
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    InterAppCommunication::resetSharedInstance();
}

// Each row gives the event's type, the values it is stored with and the whole line expected. In
// the timed row one hour at 80.00 earns 80.00, and 5 % of that is the 4.00 of the first tax. A
// line without notes still has the tab before the empty field, and a carriage return ends it.
void TestProjectExports::tabSeparatedLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("line");
    const QDateTime start = at(3, 9);
    // Fields: date, name, rate, work, earnings, tax 1, tax 2, markup, notes.
    QTest::newRow("timed hour") << int(JobEventGroupSpec::TimedType)
                                << QVariantMap{{u"jobEventStartDate"_s, start},
                                               {u"jobEventEndDate"_s, start.addSecs(3600)},
                                               {u"jobEventRate"_s, 80.0},
                                               {u"hours"_s, 1},
                                               {u"tax1"_s, 5.0}}
                                << u"3/3/09\tEvent\t$80.00\t01:00:00\t$80.00\t$4.00\t$0.00\t$0.00\t\r"_s;
    // The work field drops the fraction while the earnings keep it: 2.5 at 10.00 shows as 2 but
    // earns 25.00.
    QTest::newRow("quantity 2.5 gives 2") << int(JobEventGroupSpec::QuantityType)
                                          << QVariantMap{{u"jobEventStartDate"_s, start}, {u"jobEventRate"_s, 10.0}, {u"quantity"_s, 2.5}}
                                          << u"3/3/09\tEvent\t$10.00\t2\t$25.00\t$0.00\t$0.00\t$0.00\t\r"_s;
    // The earnings field already includes the markup, 100.00 plus 10 % giving 110.00. The markup
    // field is then 10 % of that 110.00, which is 11.00 and not 10.00.
    QTest::newRow("markup of 110.00 at 10 %") << int(
        JobEventGroupSpec::FlatRateType) << QVariantMap{{u"jobEventStartDate"_s, start}, {u"jobEventRate"_s, 100.0}, {u"markup"_s, 1}, {u"markupRate"_s, 10.0}}
                                              << u"3/3/09\tEvent\t$100.00\tNA\t$110.00\t$0.00\t$0.00\t$11.00\t\r"_s;
    // A tab or a break left in the notes would start a new field or a new line. Each such
    // character becomes one space, so the pair \r\n leaves two spaces before "third".
    QTest::newRow("tabs and breaks in notes") << int(JobEventGroupSpec::FlatRateType)
                                              << QVariantMap{{u"jobEventStartDate"_s, start},
                                                             {u"jobEventRate"_s, 5.0},
                                                             {u"jobEventNotes"_s, u"first\tsecond\r\nthird"_s}}
                                              << u"3/3/09\tEvent\t$5.00\tNA\t$5.00\t$0.00\t$0.00\t$0.00\tfirst second  third\r"_s;
    // U+2028 breaks a line too and becomes a space. Accents, the dash and a character that takes
    // two UTF-16 units go through unchanged.
    QTest::newRow("other scripts and a line separator in notes")
        << int(JobEventGroupSpec::FlatRateType)
        << QVariantMap{{u"jobEventStartDate"_s, start}, {u"jobEventRate"_s, 5.0}, {u"jobEventNotes"_s, u"Caf\u00e9 \u2013 \u65e5\U0001F600\u2028end"_s}}
        << u"3/3/09\tEvent\t$5.00\tNA\t$5.00\t$0.00\t$0.00\t$0.00\tCaf\u00e9 \u2013 \u65e5\U0001F600 end\r"_s;
}

void TestProjectExports::tabSeparatedLine()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, values);
    QFETCH(QString, line);
    const QString id = m_fixture.add(type, u"Event"_s, values);
    QVERIFY(!id.isEmpty());
    // The event is read back from the service before it becomes a row, so the line shows what was
    // stored and not the values handed in.
    QCOMPARE(ProjectListController::tabDelimitedJobEvent(JobEventExportRow::fromJobEvent(*m_fixture.stored(id))), line);
}

// The first project gets a group with two events and one event outside it, the second project a
// single event. The export has to give 2 + 1 + 1 = 4 lines, with none for the group itself.
void TestProjectExports::exportGivesGroupsAsTheirChildren()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    QVERIFY(!m_fixture.add(JobEventGroupSpec::TimedType, u"Design"_s, {}, group).isEmpty());
    QVERIFY(!m_fixture.add(JobEventGroupSpec::TimedType, u"Review"_s, {}, group).isEmpty());
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 12.0}}).isEmpty());
    // Makes the second project the current one, so the event added next belongs to it.
    QVERIFY(m_fixture.choose(m_fixture.second));
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Print"_s).isEmpty());

    projects().selectProjects({ProjectListController::projectForId(m_fixture.first), ProjectListController::projectForId(m_fixture.second)});
    const std::optional<QByteArray> text = projects().tabDelimitedFromSelectedProjects();
    QVERIFY(text);
    // Lines end in a carriage return, so splitting leaves an empty part after the last one, which
    // is skipped. Section 1 of a line is the event's name, after the date.
    QStringList names;
    for (const QString &line : QString::fromUtf8(*text).split(u'\r', Qt::SkipEmptyParts))
        names.append(line.section(u'\t', 1, 1));
    // Rows in table order: the projects sort by start date, newest first.
    QCOMPARE(names.size(), 4);
    QVERIFY(!names.contains(u"Stage"_s));
    // Compared as sets, because the order of the events within a project is not what this test
    // settles.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()), (QSet<QString>{u"Design"_s, u"Review"_s, u"Fee"_s, u"Print"_s}));
    const QString firstRow = projects().selectedProjects().constFirst()->uniqueIdentifier();
    // Compares two truths: "Print" leads the text exactly when the second project leads the
    // selection. The check holds whichever of the two projects sorts first.
    QCOMPARE(names.constFirst() == u"Print"_s, firstRow == m_fixture.second);

    // With nothing selected both exports give no value at all, which is different from an empty
    // text.
    projects().selectProjects({});
    QVERIFY(!projects().tabDelimitedFromSelectedProjects());
    QVERIFY(!projects().qifStringFromSelectedProjects());
}

void TestProjectExports::qifText()
{
    // The amount and the notes are picked for their spelling: 1234.5 must come out as T1234.50,
    // without currency sign or thousands comma, and the break in the notes as a space.
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 1234.5}, {u"jobEventNotes"_s, u"two\nlines"_s}}).isEmpty());
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Extra"_s, {{u"jobEventRate"_s, 7.0}, {u"jobEventStartDate"_s, at(4)}}).isEmpty());
    projects().selectProjects({ProjectListController::projectForId(m_fixture.first)});
    // A missing value becomes an empty text here, so the comparisons below fail with a message
    // instead of reading an empty optional.
    const QString text = QString::fromUtf8(projects().qifStringFromSelectedProjects().value_or(QByteArray()));
    // section() gives what stands before the separator without the separator itself, so it is
    // added again. This pins the header from the very first character.
    QCOMPARE(text.section(u"!Type:Bank\r"_s, 0, 0) + u"!Type:Bank\r"_s, u"!Account\rNWebsite\rD\rT\r^\r!Type:Bank\r"_s);
    QVERIFY(text.contains(u"D3/3/09\rT1234.50\rPFee\rMtwo lines\r^\r"_s));
    // An event without notes has no M line; its record goes from the payee straight to the ^ that
    // closes it.
    QVERIFY(text.contains(u"D3/4/09\rT7.00\rPExtra\r^\r"_s));
}

// Goes through the export to a file in order: no selection, a new file, an existing file, a folder
// that is missing and a disk that runs full. Later steps use the files and the answer left by
// earlier ones, so the order matters.
void TestProjectExports::exportFile()
{
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 12.0}}).isEmpty());
    auto &alerts = m_fixture.alerts;

    projects().selectProjects({});
    projects().exportSelectedProjects();
    QCOMPARE(alerts.titles, QStringList{u"Export"_s});
    alerts.titles.clear();

    projects().selectProjects({ProjectListController::projectForId(m_fixture.first)});
    QString chosen;
    // Takes the place of the file dialog and returns whatever chosen holds at that moment. It
    // refers to the local variable, so it must not be called once this function has ended.
    FileExport::setChooser([&chosen](QWidget *, const QString &, const QString &, const QString &) { return chosen; });
    // Exports under the given name and returns what then lies in that file. After a refused or
    // failed export that is the earlier content, and an empty array if there is no file to open.
    const auto exportTo = [&](const QString &name) {
        chosen = m_fixture.root->filePath(name);
        projects().exportSelectedProjects();
        QFile written(chosen);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    };
    QCOMPARE(exportTo(u"events.txt"_s), *projects().tabDelimitedFromSelectedProjects());
    QVERIFY(alerts.titles.isEmpty());

    // An existing file stays unless the user agrees; a ".qif" name writes QIF text.
    QVERIFY(QFile::copy(chosen, m_fixture.root->filePath(u"events.qif"_s)));
    // Answer 0 refuses to replace the file and 1 agrees. The 1 stays set, so the full-disk case
    // below gets past the question and as far as writing.
    alerts.answer = 0;
    QVERIFY(!exportTo(u"events.qif"_s).startsWith("!Account"));
    QCOMPARE(alerts.titles.size(), 1);
    alerts.answer = 1;
    QVERIFY(exportTo(u"events.qif"_s).startsWith("!Account\rNWebsite\r"));

    // A folder that is not there: the write fails and says so.
    alerts.titles.clear();
    QVERIFY(exportTo(u"missing/events.txt"_s).isEmpty());
    QCOMPARE(alerts.titles, QStringList{u"The File Could Not Be Saved"_s});
    QVERIFY(alerts.texts.constLast().contains(u"events.txt"_s));

    // A disk that takes only a few bytes of the export: the file there stays whole, and the
    // user is told.
    alerts.titles.clear();
    QFile qif(m_fixture.root->filePath(u"events.qif"_s));
    QVERIFY(qif.open(QIODevice::ReadOnly));
    const QByteArray earlier = qif.readAll();
    qif.close();
    // Declared outside the block so the result outlives the limit. The disk is back to normal
    // before the checks and the folder listing run.
    QByteArray kept;
    {
        // Sixteen bytes cannot hold the export: "!Account\rNWebsite\r" alone takes 18.
        const DiskCutsShort full(16);
        kept = exportTo(u"events.qif"_s);
    }
    QCOMPARE(kept, earlier);
    // The question about replacing the file comes first here, so the failure is looked for as the
    // last alert.
    QCOMPARE(alerts.titles.constLast(), u"The File Could Not Be Saved"_s);
    // EFBIG is the system's error for a write past the file size limit. The alert has to carry the
    // system's own wording of it.
    QVERIFY2(alerts.texts.constLast().contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(alerts.texts.constLast()));
    // Hidden files are listed as well, so a temporary file left behind by the failed write would
    // show up.
    QCOMPARE(QDir(m_fixture.root->path()).entryList({u"events.*"_s}, QDir::Files | QDir::Hidden), (QStringList{u"events.qif"_s, u"events.txt"_s}));
    // Takes the chooser out again, since it refers to a variable of this function.
    FileExport::setChooser({});
}

void TestProjectExports::dueDateEvents()
{
    const auto calendar = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
    QVERIFY(calendar);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Quotes, breaks and script text are a name and notes like any other.
    const QString name = u"The \"Big\" one\nend tell"_s;
    const QString notes = u"\"; do shell script \"touch /tmp/x\" --\r\nsecond line"_s;
    gateway.projectWithId(m_fixture.first, m_fixture.client, name, u"projectName"_s);
    gateway.projectWithId(m_fixture.first, m_fixture.client, notes, u"projectNotes"_s);
    // A due time of 23:30 must still give an all-day event on 30 April; a shift to another time
    // zone on the way could move it to the next day.
    gateway.projectWithId(m_fixture.first, m_fixture.client, QDateTime(QDate(2009, 4, 30), QTime(23, 30)), u"projectDueDate"_s);
    // The changes come back to the list by way of the service, so the test waits for the name and
    // then for the date before it exports.
    QVERIFY(QTest::qWaitFor([&] { return ProjectListController::projectForId(m_fixture.first)->projectName() == name; }));
    QTRY_VERIFY(ProjectListController::projectForId(m_fixture.first)->projectDueDate().isValid());

    projects().selectProjects({ProjectListController::projectForId(m_fixture.first)});
    QVERIFY(projects().makeiCalDueDate(calendar));
    const QString folder = QDir(CalendarStore::sharedCalendarStore().directory()).filePath(calendar->identifier);
    // A copy, because replace() changes the string it is called on. The calendar keeps the break
    // in the notes as \n where \r\n went in.
    QString expectedNotes = notes;
    QCOMPARE(CalendarTest::itemsInCalendar(folder), QStringList{name + u'|' + expectedNotes.replace(u"\r\n"_s, u"\n"_s) + u"|2009-04-30 all day"_s});
    QCOMPARE(m_fixture.alerts.beeps, 0);
}

void TestProjectExports::dueDateFailureStopsTheRest()
{
    const auto calendar = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
    QVERIFY(calendar);
    // A calendar gone from the store: one beep and one alert for the first project, and
    // the second is not tried.
    projects().selectProjects({ProjectListController::projectForId(m_fixture.first), ProjectListController::projectForId(m_fixture.second)});
    // Two projects have to be selected, or the single beep below would not show that the second
    // was left out.
    QCOMPARE(projects().selectedProjects().size(), 2);
    // This calendar shares the name "Work" with the one in the store but not its identifier. The
    // last check finds the existing calendar's folder empty, so the shared name alone does not
    // lead the event there.
    QVERIFY(!projects().makeiCalDueDate(CalendarStore::Calendar{u"gone"_s, u"Work"_s, QString(), true}));
    QCOMPARE(m_fixture.alerts.beeps, 1);
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Error"_s});
    QVERIFY(m_fixture.alerts.texts.constLast().contains(u"gone"_s));
    QVERIFY(CalendarTest::itemsInCalendar(QDir(CalendarStore::sharedCalendarStore().directory()).filePath(calendar->identifier)).isEmpty());
}

void TestProjectExports::transactionKeepsItsCents()
{
    // The receiver is on the bus before the shared link is dropped, so the link made next finds it
    // there.
    FinanceOnBus finance;
    InterAppCommunication::resetSharedInstance();
    // The amount has eight significant digits. Written with six, it would be sent as 100000 and
    // lose its cent.
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 100000.01}}).isEmpty());
    m_fixture.list->requestProjectRefresh();
    // Waits for the refreshed earnings. A float would hold 100000.0078125 here, which does not
    // pass this comparison.
    QTRY_COMPARE(ProjectListController::projectForId(m_fixture.first)->projectEarnings(), 100000.01);
    projects().selectProjects({ProjectListController::projectForId(m_fixture.first)});
    QVERIFY(projects().makeTransactionInFenro(u"A-1"_s));
    // The transaction crosses the bus and can arrive after the call has returned, so the test
    // waits for it.
    QTRY_COMPARE(finance.transactions.size(), 1);
    const QVariantMap sent = finance.transactions.constFirst();
    QCOMPARE(sent.value(u"DNtransactionAmount"_s).toString(), u"100000.01"_s);
    QCOMPARE(sent.value(u"DNAccountIdentifier"_s).toString(), u"A-1"_s);
    // The client's name, not a blank.
    QCOMPARE(sent.value(u"DNTransactionName"_s).toString().contains(u"Smith"_s), true);
}

void TestProjectExports::revealInFileManager()
{
    projects().selectProjects({ProjectListController::projectForId(m_fixture.first)});
    const QString current = projectFile(m_fixture.first);
    QVERIFY(QFileInfo::exists(current));

    FileManagerOnBus manager;
    QVERIFY(projects().revealInFinder());
    // The file manager gets addresses and not paths, so the path is turned into a fully encoded
    // file URL before comparing.
    QTRY_COMPARE(manager.shown(), QStringList{QUrl::fromLocalFile(current).toString(QUrl::FullyEncoded)});

    // A file of the older form, without extension, is the one shown.
    const QString older = current.chopped(5);
    QFile file(older);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(projects().revealInFinder());
    // The list still holds the first address, so the second call makes it two.
    QTRY_COMPARE(manager.shown().size(), 2);
    QCOMPARE(manager.shown().constLast(), QUrl::fromLocalFile(older).toString(QUrl::FullyEncoded));

    // Neither file there: nothing is asked.
    QVERIFY(QFile::remove(older));
    QVERIFY(QFile::remove(current));
    QVERIFY(!projects().revealInFinder());
}

void TestProjectExports::invoicesOfProjects()
{
    // Exists before the first call and lives to the end, because the selection the action makes is
    // read from it.
    BillingWindowController billing;
    projects().selectProjects({ProjectListController::projectForId(m_fixture.first)});
    projects().showInvoicesForSelectedProjects();
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Invoice Not Found"_s});
    QCOMPARE(m_fixture.alerts.texts.constFirst(), u"We couldn't find an invoice for the project.  The invoice was probably deleted."_s);

    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QStringList made;
    // Three invoices: for the first project, for the second, and for both. With the first project
    // selected, numbers 0 and 2 must be chosen and number 1 left out.
    for (const QStringList &projectIds : {QStringList{m_fixture.first}, QStringList{m_fixture.second}, QStringList{m_fixture.second, m_fixture.first}}) {
        auto invoice = std::make_shared<ArchivedInvoice>();
        invoice->setClientIdentifier(m_fixture.client);
        invoice->setProjectIDs(projectIds);
        invoice->setInvoiceAmount(10);
        invoice->setDate(at(5));
        QVERIFY(gateway.setArchivedInvoice(invoice, m_fixture.client));
        made.append(invoice->uniqueIdentifier());
    }
    projects().showInvoicesForSelectedProjects();
    // The one title is the alert from before the invoices existed; this call has added none.
    QCOMPARE(m_fixture.alerts.titles.size(), 1);
    QStringList selected;
    for (const AccountActivityPtr &activity : billing.selectedActivities())
        selected.append(activity->uniqueIdentifier());
    // Both lists are sorted because the identifiers are compared as a set, whatever order the
    // window lists them in.
    selected.sort();
    QStringList expected{made.at(0), made.at(2)};
    expected.sort();
    QCOMPARE(selected, expected);
    QCOMPARE(billing.clients().size(), 1);
}

// The classes with Q_OBJECT are defined in this source file, so the code moc makes for them is
// included after them.
QTEST_MAIN(TestProjectExports)
#include "tst_projectexports.moc"
