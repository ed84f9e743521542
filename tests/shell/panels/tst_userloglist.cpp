/*
 * Tests the event log pane through its controller: which columns its table has, how a log reaches
 * it and when it is emptied, and the tab-separated text it exports. entry() and twoRuns() build
 * the log the tests share, four entries that make two timer runs. The export is checked first as
 * text, then as a file, which has to match that text or, after a failure, leave the folder as it
 * was. The expected times carry New York's offset, so the tests have to run in that time zone.
 */
#include "ShellTestSupport.h"

#include "model/jobevents/UserLog.h"
#include "network/client/NetClientController.h"
#include "shell/ShellImages.h"
#include "shell/panels/UserLogListController.h"
#include "shell/panels/UserLogTableModel.h"
#include "tests/DiskCutsShort.h"
#include "tests/FilesBelow.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/jobevents/UserLogSpec.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// An action of 1 is exported as Started and 0 as Stopped.
UserLogSpecPtr entry(int action, const QDateTime &date, const QString &user = u"Ann"_s)
{
    UserLog log;
    log.setUser(user);
    log.setUserLogDate(date);
    log.setTimerAction(action);
    return std::make_shared<UserLogSpec>(log);
}

// A timer started and stopped twice on 2 March 2026, New York time.
QList<UserLogSpecPtr> twoRuns()
{
    // Daylight saving time begins on 8 March in 2026, so these times are at -0500. Only 10:30:05
    // has seconds other than 00, so it shows whether the export drops them.
    const QDate day(2026, 3, 2);
    return {entry(1, QDateTime(day, QTime(9, 0))), entry(0, QDateTime(day, QTime(10, 30, 5))), entry(1, QDateTime(day, QTime(13, 0))),
            entry(0, QDateTime(day, QTime(14, 15)))};
}

} // namespace

// The event log pane: its columns per edition, the pushed log, the fetch rule and the export.
class TestUserLogList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void columnsPerEdition_data();
    void columnsPerEdition();
    void pushedLogIsShown();
    void fetchRule();
    void exportText();
    void exportFile_data();
    void exportFile();
};

void TestUserLogList::cleanup()
{
    NetClientController::resetSharedInstance();
}

// The lists are compared in column order: the date is column 1 in the single-user edition and
// column 2 where the user stands before it.
void TestUserLogList::columnsPerEdition_data()
{
    QTest::addColumn<bool>("singleUser");
    QTest::addColumn<QStringList>("columns");

    QTest::newRow("single-user has no user column") << true << QStringList{u"timerActionImage"_s, u"userLogDate"_s};
    QTest::newRow("network client") << false << QStringList{u"timerActionImage"_s, u"user"_s, u"userLogDate"_s};
}

void TestUserLogList::columnsPerEdition()
{
    QFETCH(bool, singleUser);
    QFETCH(QStringList, columns);
    UserLogListController controller(singleUser);
    // The tester listens to the model from here on, so it has to exist before setUserLog() changes
    // the rows; a change that breaks the rules of Qt's item models then fails the test.
    QAbstractItemModelTester tester(controller.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(controller.model()->columnIdentifiers(), columns);
    controller.setUserLog(twoRuns());
    QCOMPARE(controller.model()->rowCount(), 4);
    QCOMPARE(controller.model()->data(controller.model()->index(1, 0), Qt::ToolTipRole).toString(), u"Stopped"_s);
    // A stopped row is marked, with the program's images.
    ShellImages::registerAll();
    QVERIFY(!controller.model()->data(controller.model()->index(1, 0), Qt::DecorationRole).value<QPixmap>().isNull());
    // Column 1 is the user only in the network edition; in the other one it is the date.
    if (!singleUser)
        QCOMPARE(controller.model()->index(0, 1).data().toString(), u"Ann"_s);
    controller.view()->resize(320, 200);
    grabLightAndDark(*controller.view(), singleUser ? u"eventlog-single-user"_s : u"eventlog-network"_s);
}

void TestUserLogList::pushedLogIsShown()
{
    UserLogListController controller(false);
    // Makes the controller the current receiver for the length of the test. The log then comes in
    // through EventLogReceiver, not by a direct call.
    ScopedHook<EventLogReceiver> installed(controller);
    EventLogReceiver::current().setUserLog(twoRuns());
    QCOMPARE(controller.userLog().size(), 4);
    EventLogReceiver::current().setUserLog({});
    QCOMPARE(controller.model()->rowCount(), 0);
}

void TestUserLogList::fetchRule()
{
    UserLogListController controller(true);
    controller.setUserLog(twoRuns());
    // The event's own log ends as the shown one does: nothing is asked, the log stays.
    auto event = std::make_shared<TimedJobEventSpec>();
    // twoRuns() makes new entries at each call, so the two logs can match by their content only,
    // not by pointer.
    event->setUserLog(twoRuns());
    controller.setCurrentTimedJobEvent(event, nullptr);
    QCOMPARE(controller.userLog().size(), 4);
    // No selection empties the pane.
    controller.setCurrentTimedJobEvent(nullptr, nullptr);
    QCOMPARE(controller.userLog().size(), 0);
}

void TestUserLogList::exportText()
{
    QList<UserLogSpecPtr> log = twoRuns();
    // An entry without a valid date keeps its line: the action, the tab and nothing after it.
    log.append(entry(0, QDateTime()));
    QCOMPARE(UserLogListController::exportText(log),
             u"Started\t2026-03-02 09:00:00 -0500\n"
             u"Stopped\t2026-03-02 10:30:05 -0500\n"
             u"Started\t2026-03-02 13:00:00 -0500\n"
             u"Stopped\t2026-03-02 14:15:00 -0500\n"
             u"Stopped\t\n"_s);
}

void TestUserLogList::exportFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("ok");
    // An earlier export is there and the disk takes only a few bytes of the new one.
    QTest::addColumn<bool>("full");
    // How often the log holds the two runs: a long log's text is written past the file's buffer.
    QTest::addColumn<int>("copies");

    QTest::newRow("extension added") << u"log"_s << u"log.txt"_s << true << false << 1;
    QTest::newRow("extension kept") << u"log.txt"_s << u"log.txt"_s << true << false << 1;
    QTest::newRow("missing folder fails") << u"missing/log"_s << u"missing/log.txt"_s << false << false << 1;
    QTest::newRow("a full disk keeps the old file") << u"log.txt"_s << u"log.txt"_s << false << true << 1;
    // 200 copies are 800 lines of 34 bytes, 27,200 in all, so the limit is met during the writing;
    // a single copy, 136 bytes, may meet it only when the buffer is flushed.
    QTest::newRow("a full disk keeps the old file from a long log") << u"log.txt"_s << u"log.txt"_s << false << true << 200;
}

void TestUserLogList::exportFile()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, ok);
    QFETCH(bool, full);
    QFETCH(int, copies);
    QTemporaryDir folder;
    const QByteArray old = "Started\t\n";
    if (full) {
        QFile earlier(folder.filePath(written));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write(old), old.size());
    }
    const QMap<QString, QByteArray> before = filesBelow(folder.path());
    QList<UserLogSpecPtr> log;
    for (int i = 0; i < copies; ++i)
        log += twoRuns();
    UserLogListController controller(true);
    controller.setUserLog(log);
    QString path;
    QString error;
    bool exported = false;
    {
        // The limit ends with this block, so the checks below read from a normal disk. With 9 old
        // bytes it is 13, less than one exported line.
        std::optional<DiskCutsShort> disk;
        if (full)
            disk.emplace(old.size() + 4);
        exported = controller.exportToFile(folder.filePath(name), &path, &error);
    }
    QCOMPARE(exported, ok);
    // The completed path comes back even from a failed export: missing/log is reported as
    // missing/log.txt.
    QCOMPARE(path, folder.filePath(written));
    QCOMPARE(error.isEmpty(), ok);
    if (!ok) {
        // Comparing the whole folder also catches a partial or temporary file left behind, besides
        // a damaged old export.
        QCOMPARE(filesBelow(folder.path()), before);
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), UserLogListController::exportText(log));
}

QTEST_MAIN(TestUserLogList)
#include "tst_userloglist.moc"
