/*
 * Runs backup and restore of the client data end to end, from AppController and its menus as well
 * as on a bare BackupRestoreRunner with its ServerController. Both operations only start when
 * called and finish in the event loop, so the tests wait for the progress window to close or the
 * runner to stop before looking at files, alerts or clients. AnsweringAlerts supplies the user's
 * choice and records the titles shown. What was really stored is read back from disk by
 * storedClientNames().
 */
#include "ShellTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "controls/windows/ZYRProgressController.h"
#include "foundation/io/ZYRFileCompress.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "network/service/ServerController.h"
#include "shell/main/AppController.h"
#include "shell/main/MainMenus.h"
#include "shell/setup/BackupRestoreRunner.h"

#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Entry = SubsystemEntries::Entry;

namespace {

// Drops the clients held in memory and loads them again, so the result is what is on disk and not
// what a test last inserted. The names are sorted so that expected lists don't depend on the
// stored order. A ClientList reference taken earlier must not be used after this call.
QStringList storedClientNames()
{
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    QStringList names;
    for (const ClientEntryPtr &client : list.clientsExceptAllClient())
        names.append(client->clientName());
    names.sort();
    return names;
}

// Asked once a run started: asking for the shared instance brings its window forward.
QPointer<QWidget> progressWindow()
{
    return ZYRProgressController::sharedInstance().window();
}

} // namespace

// Backup and restore from the menus and the toolbar of the single-user edition, by the
// in-process service and the real zip: the names handed over, the confirmation, a change
// undone by a restore, a cancelled backup and failures shown.
class TestBackupRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void names_data();
    void names();
    void commandsOnlyInTheSingleUserEdition_data();
    void commandsOnlyInTheSingleUserEdition();
    void backupChangeRestore_data();
    void backupChangeRestore();
    void backupCancelled();
    void failuresCloseTheWindow();
};

void TestBackupRestore::cleanup()
{
    // The progress controller is shared by the whole process, so its window would otherwise carry
    // over into the next test.
    ZYRProgressController::resetSharedInstance();
    resetProgramState();
}

void TestBackupRestore::names_data()
{
    QTest::addColumn<QString>("chosen");
    // The name passed on lacks the extension, which is put back when the archive is written:
    // backupChangeRestore() asks for Mine.juvobackup and finds exactly that file, not one with the
    // extension doubled.
    QTest::addColumn<QString>("handed");

    QTest::newRow("the backup extension is dropped") << u"/tmp/Mine.juvobackup"_s << u"/tmp/Mine"_s;
    QTest::newRow("another extension stays") << u"/tmp/Mine.zip"_s << u"/tmp/Mine.zip"_s;
    QTest::newRow("no extension") << u"/tmp/Mine"_s << u"/tmp/Mine"_s;
    QTest::newRow("only one extension is dropped") << u"/tmp/a.juvobackup.juvobackup"_s << u"/tmp/a.juvobackup"_s;
    // Dropping the extension here would leave "/tmp/", which names a folder and no file.
    QTest::newRow("a name that is only the extension stays") << u"/tmp/.juvobackup"_s << u"/tmp/.juvobackup"_s;
    QTest::newRow("a folder named like a backup") << u"/tmp/x.juvobackup/Mine"_s << u"/tmp/x.juvobackup/Mine"_s;
}

void TestBackupRestore::names()
{
    QFETCH(QString, chosen);
    QFETCH(QString, handed);
    QCOMPARE(BackupRestoreRunner::backupTarget(chosen), handed);
    // Month and day are padded to two digits, so March gives 03 and the suggested names sort by
    // date.
    QCOMPARE(BackupRestoreRunner::suggestedBackupName(QDate(2009, 3, 14)), u"Juvo data 2009-03-14"_s);
}

void TestBackupRestore::commandsOnlyInTheSingleUserEdition_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("checkedOut");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("single-user") << false << false << true;
    QTest::newRow("single-user, checked out") << false << true << false;
    QTest::newRow("network client") << true << false << false;
}

void TestBackupRestore::commandsOnlyInTheSingleUserEdition()
{
    QFETCH(bool, network);
    QFETCH(bool, checkedOut);
    QFETCH(bool, enabled);
    ClientFixture data;
    AppController controller(AppController::Options{network});
    ClientList::setUserIsCheckedout(checkedOut);
    // The checked-out flag was set after the menus were built, so they are validated again before
    // their states are read.
    controller.menus()->validateAll();
    for (MenuValidation::Command command : {MenuValidation::Command::Backup, MenuValidation::Command::Restore}) {
        QAction *item = controller.menus()->action(command);
        QVERIFY(item);
        QCOMPARE(item->isEnabled(), enabled);
    }
    for (const QString &identifier : {u"backupToolbarItemIdentifier"_s, u"restoreToolbarItemIdentifier"_s}) {
        QAction *item = controller.menus()->toolbarAction(identifier);
        // The two places differ: a network client keeps the menu items, disabled, but has no such
        // toolbar items at all. The checked-out single-user edition has the toolbar items, and
        // they validate as false.
        QCOMPARE(item != nullptr, !network);
        if (item)
            QCOMPARE(controller.menus()->validateToolbarItem(item), enabled);
    }
}

void TestBackupRestore::backupChangeRestore_data()
{
    // The answer is the index of the button chosen: with Cancel and Restore in that order, 0
    // declines and 1 restores.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QStringList>("afterRestore");
    QTest::addColumn<QList<Entry>>("quickTimers");
    QTest::addColumn<QStringList>("alerted");

    const QString asked = u"Restore Juvo Data from Backup?"_s;
    // The list is saved and emptied before the service restores, and read again after, from
    // the restored folder or, when the restore failed, from what was saved.
    const QList<Entry> restoring{Entry::SaveQuickTimers, Entry::ClearQuickTimers, Entry::RestoreQuickTimers};
    // Bob is added after the backup was made, so a successful restore leaves Ann alone. A declined
    // or failed one has to leave both in place.
    QTest::newRow("restored") << 1 << false << QStringList{u"Lee, Ann"_s} << restoring << QStringList{asked};
    QTest::newRow("declined") << 0 << false << QStringList{u"Lee, Ann"_s, u"Moss, Bob"_s} << QList<Entry>() << QStringList{asked};
    QTest::newRow("a damaged backup") << 1 << true << QStringList{u"Lee, Ann"_s, u"Moss, Bob"_s} << restoring << QStringList{asked, u"Restore Failed"_s};
}

void TestBackupRestore::backupChangeRestore()
{
    QFETCH(int, answer);
    QFETCH(bool, damaged);
    QFETCH(QStringList, afterRestore);
    QFETCH(QList<Entry>, quickTimers);
    QFETCH(QStringList, alerted);
    ClientFixture data;
    {
        // Puts Ann on disk through a list of its own, then drops that list and its clients, so the
        // controller below starts from stored data and not from leftovers in memory.
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        list.insertInClients(Client::initWithAddressBookRecord(data.addPerson(u"Ann"_s, u"Lee"_s)), -1);
        QVERIFY(list.writeToDisk());
        data.book().save();
        ClientList::resetSharedInstance();
        Client::removeAllClients();
    }
    QList<Entry> ran;
    // `entry` is captured by value because the loop variable changes, while `ran` is shared so
    // that the order across the three entries can be compared.
    for (Entry entry : {Entry::SaveQuickTimers, Entry::ClearQuickTimers, Entry::RestoreQuickTimers})
        SubsystemEntries::shared().registerEntry(entry, [&ran, entry] { ran.append(entry); });
    AppController controller({});
    AnsweringAlerts alerts;
    ScopedHook<UserInterfaceServices> recording(alerts);
    controller.start();
    QTemporaryDir backups;
    // True only means that the backup has started. The archive is looked for after the window has
    // closed.
    QVERIFY(controller.backupToFile(backups.filePath(u"Mine.juvobackup"_s)));
    // The quick timers are saved before backupToFile() returns.
    QCOMPARE(ran.count(Entry::SaveQuickTimers), 1);
    const QPointer<QWidget> progress = progressWindow();
    QVERIFY(progress->isVisible());
    QVERIFY(ZYRProgressController::sharedInstance().isModal());
    QVERIFY(ZYRProgressController::sharedInstance().isCancellable());
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 20'000);
    QVERIFY(QFileInfo(backups.filePath(u"Mine.juvobackup"_s)).isFile());
    QVERIFY(!QFileInfo::exists(backups.filePath(u"Mine.juvobackup.juvobackup"_s)));
    QCOMPARE(alerts.titles, QStringList());
    // Replaces the archive with text that is no zip. The QFile closes at the end of this block, so
    // the bytes are written out before the restore reads them.
    if (damaged) {
        QFile archive(backups.filePath(u"Mine.juvobackup"_s));
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archive.write("not an archive");
    }

    // A change after the backup.
    ClientList &list = ClientList::sharedInstance();
    list.insertInClients(Client::initWithAddressBookRecord(data.addPerson(u"Bob"_s, u"Moss"_s)), -1);
    QVERIFY(list.writeToDisk());

    alerts.answer = answer;
    // Forgets the save made by the backup, so only what the restore runs is compared below.
    ran.clear();
    QCOMPARE(controller.restoreFromFile(backups.filePath(u"Mine.juvobackup"_s), false), answer == 1);
    QCOMPARE(alerts.titles, QStringList{u"Restore Juvo Data from Backup?"_s});
    // The safe answer comes first.
    QCOMPARE(alerts.lastButtons, (QStringList{u"Cancel"_s, u"Restore"_s}));
    if (answer == 1) {
        // Emptied before the service began, so that nothing writes the old list over the
        // restored one.
        QCOMPARE(ran.mid(0, 2), quickTimers.mid(0, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 20'000);
    } else {
        QVERIFY(!progress->isVisible());
    }
    // The complete list can only be compared now, since RestoreQuickTimers runs once the service
    // has ended. After a declined restore it is empty.
    QCOMPARE(ran, quickTimers);
    QCOMPARE(alerts.titles, alerted);
    QCOMPARE(storedClientNames(), afterRestore);
}

void TestBackupRestore::backupCancelled()
{
    ClientFixture data;
    // Enough that zip is still at work when Cancel is clicked.
    QFile bulk(ClientList::savePath() + u"/bulk"_s);
    QVERIFY(bulk.open(QIODevice::WriteOnly));
    // 1 << 20 is 1,048,576 bytes, and 64 such chunks make 64 MiB. Random bytes hardly compress,
    // which keeps zip busy for longer than a uniform filling would.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < 64; ++i) {
        // fillRange() counts 32-bit values and not bytes, so the length is 1,048,576 / 4 =
        // 262,144.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        QVERIFY(bulk.write(chunk) == chunk.size());
    }
    bulk.close();
    AnsweringAlerts alerts;
    ScopedHook<UserInterfaceServices> recording(alerts);
    ServerController service;
    BackupRestoreRunner runner(service);
    QSignalSpy finished(&runner, &BackupRestoreRunner::backupFinished);
    QTemporaryDir backups;
    const QString archive = backups.filePath(u"Mine.juvobackup"_s);
    QVERIFY(runner.backupToPath(archive));
    const QPointer<QWidget> progress = progressWindow();
    auto *cancel = progress->findChild<QPushButton *>(u"cancelButton"_s);
    QVERIFY(cancel && cancel->isVisible());
    cancel->click();
    // The window closes with the click itself, while zip may still be winding down; that is why
    // the runner is waited for separately before the folder is examined.
    QVERIFY(!progress->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20'000);
    // A cancel is no failure to show, and leaves no archive, whole or partial.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(alerts.titles, QStringList());
    // Hidden entries are listed too, so a temporary dot file left behind would also fail the test.
    QCOMPARE(QDir(backups.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestBackupRestore::failuresCloseTheWindow()
{
    ClientFixture data;
    AnsweringAlerts alerts;
    ScopedHook<UserInterfaceServices> recording(alerts);
    ServerController service;
    BackupRestoreRunner runner(service);
    QSignalSpy restored(&runner, &BackupRestoreRunner::restoreFinished);
    QTemporaryDir backups;
    const QString garbage = backups.filePath(u"garbage.juvobackup"_s);
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an archive");
    file.close();

    // The service's own report of a failure.
    QVERIFY(runner.restoreFromPath(garbage, false));
    const QPointer<QWidget> progress = progressWindow();
    // A second request during a running restore is turned down without an alert or a signal of its
    // own: one title and one restoreFinished are counted below.
    QVERIFY(!runner.restoreFromPath(garbage, false));
    QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 1, 20'000);
    QCOMPARE(restored.first().first().toBool(), false);
    QCOMPARE(alerts.titles, QStringList{u"Restore Failed"_s});
    QVERIFY(!progress->isVisible());

    // A backup the service refuses at once sends no notification; the window closes all the
    // same.
    QVERIFY(service.restoreWithFileAtPath(garbage, false));
    // The restore started directly on the service keeps it busy, so it refuses this backup. The
    // alert has already been shown when backupToPath() returns false.
    QVERIFY(!runner.backupToPath(backups.filePath(u"Mine"_s)));
    QCOMPARE(alerts.titles, (QStringList{u"Restore Failed"_s, u"Backup Failed"_s}));
    QVERIFY(!progress->isVisible());
    QVERIFY(!runner.isRunning());
    // The other restore's end is not this runner's.
    QTRY_VERIFY_WITH_TIMEOUT(!service.isRestoring(), 20'000);
    // That restore fails on the same garbage, but it was not started through the runner, so no
    // third alert may appear.
    QCOMPARE(alerts.titles.size(), 2);
    QCOMPARE(storedClientNames(), QStringList());
}

QTEST_MAIN(TestBackupRestore)
#include "tst_backuprestorecommands.moc"
