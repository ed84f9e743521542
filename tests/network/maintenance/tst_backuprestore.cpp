/*
 * Tests how a data folder is backed up into a zip archive and restored from one, through the
 * service's own calls and on real files. Most tests build a Session, which fills a data folder and
 * serves it in-process, then ask for a job and turn the event loop until the notification that
 * ends it is recorded. An accepted request says nothing of the job's success, so that is read from
 * the recorded outcome. Snapshots of contents, stamps and inodes then show what changed on disk.
 * Archives with unusual sizes or counts are written byte by byte, and one test starts the service
 * as its own process.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/io/SplicedFile.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/maintenance/BackupRestoreController.h"

#include <QDataStream>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace Ops = NetServerOps;

// requestsDuringARestore_data keeps encoded arguments in a test column, and the type of a column
// has to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(QCborArray)

namespace {

// The observers register under these names and Session::finished collects them, so comparing that
// list shows which jobs have ended and in what order.
const QString BackupDidFinish = u"BackupDidFinish"_s;
const QString RestoreDidFinish = u"RestoreDidFinish"_s;

// Makes the missing parent folders, replaces what the file held and gives back its path, or an
// empty string when the file cannot be opened or not all bytes are taken. Callers use the result
// as an archive's path or test it with isEmpty.
QString writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    return path;
}

// Every file and folder below the folder by its relative path, files with their content.
QMap<QString, QByteArray> tree(const QString &folder)
{
    // A QMap is sorted by its keys, so two snapshots compare equal whatever order the file system
    // lists the entries in.
    QMap<QString, QByteArray> entries;
    // Hidden and System bring in dot files and dangling links, so that such a leftover makes two
    // snapshots differ.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        QFile file(entry.filePath());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        // A folder gets a marker as its content so that empty folders count too, and an unreadable
        // file gets one so that it does not pass for an empty file.
        entries.insert(name, entry.isDir() ? QByteArray("<folder>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>")));
    }
    return entries;
}

// One level only, sorted by name and with the hidden entries: enough to notice a half-made archive
// or a working folder left beside the data.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A save in place keeps a file's inode, while a whole save puts a new file with another inode
// under the same name; backupReadsEveryProjectWhole tells the two apart by this. Gives 0 when the
// path cannot be examined.
quint64 inode(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// unzip's -Z1 prints one entry name to a line and nothing else. Folders end in a slash, which is
// why a test looks for "Juvo/" and not "Juvo".
QStringList archiveEntries(const QString &archive)
{
    QProcess unzip;
    unzip.start(u"/usr/bin/unzip"_s, {u"-Z1"_s, archive});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A zip archive of one file, `name`, whose directory says it unpacks to `claimed` bytes
// (with the ZIP64 sizes such claims need): more than any disk has free, yet a few bytes.
QByteArray zipClaiming(const QByteArray &name, quint64 claimed)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Zip numbers have their low byte first, while QDataStream writes the high byte first unless
    // told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    // The length is given because the last byte is zero, where a plain C string would already have
    // ended.
    const QByteArray deflated("\xab\xa8\x80\x01\x00", 5);
    // The ZIP64 extra field: its tag, the length of what follows, then the unpacked and the packed
    // size. That is 2 + 2 + 8 + 8 = 20 bytes, the extra length both headers announce. The
    // 0xffffffff in their 32-bit size fields sends the reader here for the real sizes.
    const auto zip64Sizes = [&] { out << quint16(1) << quint16(16) << claimed << quint64(deflated.size()); };
    // The entry, method 8 (deflated), ZIP 4.5.
    out << quint32(0x04034b50) << quint16(45) << quint16(0) << quint16(8) << quint16(0) << quint16(0x21) << quint32(0) << quint32(0xffffffff)
        << quint32(0xffffffff) << quint16(name.size()) << quint16(20);
    // Written raw, since the << operator would put a length of four bytes before the name.
    out.writeRawData(name.constData(), int(name.size()));
    zip64Sizes();
    out.writeRawData(deflated.constData(), int(deflated.size()));
    // Where the directory starts, which the end record must state. For "Juvo/clients" it is 30
    // bytes of header, 12 of name, 20 of extra field and 5 of data: 67.
    const auto directoryAt = quint32(data.size());
    // Its directory record, made on Unix with the mode 0644.
    out << quint32(0x02014b50) << quint16((3 << 8) | 45) << quint16(45) << quint16(0) << quint16(8) << quint16(0) << quint16(0x21) << quint32(0)
        << quint32(0xffffffff) << quint32(0xffffffff) << quint16(name.size()) << quint16(20) << quint16(0) << quint16(0) << quint16(0)
        << quint32(0100644u << 16) << quint32(0);
    out.writeRawData(name.constData(), int(name.size()));
    zip64Sizes();
    // The bytes written since directoryAt: for "Juvo/clients" 46 of fixed record, 12 of name and
    // 20 of extra field, 78 in all. It has to be taken before the end record is added.
    const auto directorySize = quint32(data.size()) - directoryAt;
    out << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(1) << quint16(1) << directorySize << directoryAt << quint16(0);
    return data;
}

// A zip archive of `count` empty files "Juvo/<number>", stored, each with its directory record,
// in the ZIP64 form that more than 65,535 entries need.
QByteArray zipOfEmptyFiles(int count)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Each directory record must say where its entry starts, and the directory comes after all the
    // entries, so the first loop notes the places for the second.
    QList<quint32> offsets;
    const auto name = [](int i) -> QByteArray { return QByteArray("Juvo/") + QByteArray::number(i); };
    for (int i = 0; i < count; ++i) {
        // Noted before the entry is written. An empty stored file is just its header and name, so
        // "Juvo/0" takes 30 + 6 bytes and the second entry starts at 36.
        offsets.append(quint32(data.size()));
        const QByteArray entry = name(i);
        out << quint32(0x04034b50) << quint16(10) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21) << quint32(0) << quint32(0) << quint32(0)
            << quint16(entry.size()) << quint16(0);
        out.writeRawData(entry.constData(), int(entry.size()));
    }
    const auto directoryAt = quint32(data.size());
    // Runs through the same numbers as the first loop, so offsets.at(i) belongs to the name made
    // from i.
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = name(i);
        out << quint32(0x02014b50) << quint16((3 << 8) | 10) << quint16(10) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21) << quint32(0)
            << quint32(0) << quint32(0) << quint16(entry.size()) << quint16(0) << quint16(0) << quint16(0) << quint16(0) << quint32(0100644u << 16)
            << offsets.at(i);
        out.writeRawData(entry.constData(), int(entry.size()));
    }
    const auto directorySize = quint32(data.size()) - directoryAt;
    // More entries than the plain end record counts: the ZIP64 end record and its locator.
    const auto zip64At = quint64(data.size());
    // The 44 counts the bytes that follow this size field: two versions of 2 bytes, two disk
    // numbers of 4 and four values of 8, so 4 + 8 + 32. A field added or widened here changes it.
    out << quint32(0x06064b50) << quint64(44) << quint16(45) << quint16(45) << quint32(0) << quint32(0) << quint64(count) << quint64(count)
        << quint64(directorySize) << quint64(directoryAt);
    // The locator tells where the ZIP64 end record starts. It has to stand directly before the
    // plain end record, because readers search backwards from there.
    out << quint32(0x07064b50) << quint32(0) << zip64At << quint32(1);
    // The counts of 0xffff mean that the true number is in the ZIP64 record. The directory's size
    // and place still fit in 32 bits and are given as they are.
    out << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(0xffff) << quint16(0xffff) << directorySize << directoryAt << quint16(0);
    return data;
}

// Zips `folder` (a folder inside `parent`) into `archive` with the zip program itself.
bool zipFolder(const QString &parent, const QString &folder, const QString &archive)
{
    QProcess zip;
    // Entry names follow the folder as it is named on the command line, so running inside the
    // parent makes them start with "Juvo/" and not with the path above it.
    zip.setWorkingDirectory(parent);
    zip.start(u"/usr/bin/zip"_s, {u"-q"_s, u"-r"_s, archive, folder});
    return zip.waitForFinished() && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

// Takes the place of the user interface's services while a ScopedHook holds it, so that a test can
// count the beeps a failed job gives.
struct CountingBeeps : UserInterfaceServices
{
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The data folder of one client, "Ada Lane", with a project and a few loose files, served
// in-process to the registered client "me"; the ends of backups and restores are recorded.
struct Session : ServiceClient
{
    // The order matters: the client list is loaded, given Ada and written, the files are laid out
    // and both observers are registered before start, so the service begins with a complete folder
    // and no job can end unrecorded.
    Session()
    {
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ada = Client::initWithAddressBookRecord(data.addPerson(u"Ada"_s, u"Lane"_s, u"Acme"_s));
        list.insertInClients(ada, -1);
        data.book().save();
        // Stored as the address book's sync leaves it, which a restore runs again.
        list.doSyncWithAddressBookSequence();
        list.writeToDisk();
        ClientFixture::storedProject(u"Site"_s, ada->uniqueIdentifier());
        writeFile(dataFolder() + u"/Notes/plan.txt"_s, "first plan");
        // The length is given because the content begins with a zero byte. The 12 bytes are the
        // four escaped ones, the seven of " binary" and the zero that closes the literal. Bytes
        // that are not text show that files come back unaltered.
        writeFile(dataFolder() + u"/Notes/deep/logo.bin"_s, QByteArray("\x00\x01\xff\xfe binary", 12));
        NotificationCenter::defaultCenter().addObserver(&observer, BackupDidFinish, nullptr, [this](const Notification &n) { record(n); });
        NotificationCenter::defaultCenter().addObserver(&observer, RestoreDidFinish, nullptr, [this](const Notification &n) { record(n); });
        start(false);
    }

    // The restore limits live in the user defaults, which outlast a Session. Rows set them before
    // they build one, and clearing them here keeps the next row from inheriting, say, a limit of
    // 50 entries.
    ~Session()
    {
        stop();
        Defaults::standard().removeObjectForKey(BackupRestoreController::MaximumRestoreSizeKey);
        Defaults::standard().removeObjectForKey(BackupRestoreController::MaximumRestoreEntriesKey);
    }

    // The names pile up in finished, but outcome holds only the last job's result. So a test first
    // waits for the expected list, and then succeeded and error speak of the job that ended last.
    void record(const Notification &notification)
    {
        finished.append(notification.name);
        outcome = notification.userInfo;
    }

    static QString dataFolder() { return DataFolder::savePath(); }
    // Asks the list in memory, not the file on disk, so it shows whether a restore has reloaded
    // the model.
    bool hasClientNamed(const QString &last) const
    {
        const QList<ClientPtr> clients = ClientList::sharedInstance().realClients();
        return std::any_of(clients.cbegin(), clients.cend(), [&last](const ClientPtr &client) { return client->lastName() == last; });
    }
    // False as well while no job has ended, since a missing value converts to false.
    bool succeeded() const { return outcome.value(BackupRestoreController::SucceededKey).toBool(); }
    QString error() const { return outcome.value(BackupRestoreController::ErrorStringKey).toString(); }

    // The base class is constructed before this member and destroyed after it. That is why start
    // and stop are called in the bodies of Session's constructor and destructor, where the fixture
    // exists.
    ClientFixture data;
    ClientPtr ada;
    QObject observer;
    QStringList finished;
    QVariantMap outcome;
};

} // namespace

// Qt Test runs these slots in the order they are declared. A slot ending in _data is no test
// itself: it supplies the rows for the test of the same name, which then runs once for each row.
class TestBackupRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupThenRestoreBringsBackTheTree_data();
    void backupThenRestoreBringsBackTheTree();
    void restoreGivesThePeopleBackWhenAsked_data();
    void restoreGivesThePeopleBackWhenAsked();
    void failedBackupIsReportedAsFailure_data();
    void failedBackupIsReportedAsFailure();
    void badArchiveLeavesTheDataAsItWas_data();
    void badArchiveLeavesTheDataAsItWas();
    void requestsDuringARestore_data();
    void requestsDuringARestore();
    void networkPeersMayNotBackUpOrRestore();
    void backupReadsEveryProjectWhole();
};

void TestBackupRestore::backupThenRestoreBringsBackTheTree_data()
{
    QTest::addColumn<bool>("linked");

    QTest::newRow("data folder") << false;
    // The folder the link leads to is backed up, not the link.
    QTest::newRow("data folder that is a link") << true;
}

// Takes one snapshot after the backup and another after some changes. The restored folder must
// equal the first, and the folder that the restore put aside must equal the second.
void TestBackupRestore::backupThenRestoreBringsBackTheTree()
{
    QFETCH(bool, linked);
    Session session;
    QVERIFY(session.registered);
    if (linked) {
        // The real folder moves below "disk" and a link takes its old place, so the path the
        // service knows stays valid but now leads through the link.
        QVERIFY(QDir().mkpath(session.data.root() + u"/disk"_s));
        QVERIFY(QDir().rename(Session::dataFolder(), session.data.root() + u"/disk/Juvo"_s));
        QVERIFY(QFile::link(session.data.root() + u"/disk/Juvo"_s, Session::dataFolder()));
    }
    // A folder of its own for the archive, so that its listing shows exactly what the backup made.
    const QString out = session.data.root() + u"/out"_s;
    QVERIFY(QDir().mkpath(out));
    QVERIFY(session.server.backupFilesToPath(out + u"/Office"_s, u"me"_s).ok());
    QTRY_COMPARE(session.finished, QStringList{BackupDidFinish});
    QVERIFY2(session.succeeded(), qPrintable(session.error()));

    // One archive with the extension, the data folder under its own name at its root, and
    // the people of the clients beside their data.
    QCOMPARE(folderEntries(out), QStringList{u"Office.juvobackup"_s});
    const QString archive = out + u"/Office.juvobackup"_s;
    const QStringList entries = archiveEntries(archive);
    QVERIFY(entries.contains(u"Juvo/"_s));
    // all_of also holds for an empty list; the check before it has shown that there are entries.
    QVERIFY(std::all_of(entries.cbegin(), entries.cend(), [](const QString &entry) { return entry.startsWith(u"Juvo/"_s); }));
    QVERIFY(entries.contains(u"Juvo/AB Clients Backup"_s));
    QVERIFY(entries.contains(u"Juvo/Notes/deep/logo.bin"_s));
    // It holds the service's key and the password hashes.
    QCOMPARE(QFileInfo(archive).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::optional<QVariant> people = PropertyList::readFile(Session::dataFolder() + u"/AB Clients Backup"_s);
    QVERIFY(people && people->toList().size() == 1);
    // Taken after the backup, because the backup itself writes "AB Clients Backup" into the data
    // folder. An earlier snapshot would lack that file, which the restore brings back.
    const QMap<QString, QByteArray> backedUp = tree(Session::dataFolder());

    // Changes after the backup: a file edited, one removed, one added, a client added.
    writeFile(Session::dataFolder() + u"/Notes/plan.txt"_s, "second plan");
    QVERIFY(QFile::remove(Session::dataFolder() + u"/Notes/deep/logo.bin"_s));
    writeFile(Session::dataFolder() + u"/Notes/new.txt"_s, "new");
    auto bea = std::make_shared<Client>();
    bea->setLastName(u"Bell"_s);
    ClientList::sharedInstance().insertInClients(bea, -1);
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    const QMap<QString, QByteArray> changed = tree(Session::dataFolder());
    // Emptied so that a "setClients:" found at the end can only have been sent since the restore
    // was asked for.
    session.pushes->records.clear();

    QVERIFY(session.server.restoreWithFileAtPath(archive, false, u"me"_s).ok());
    QTRY_COMPARE(session.finished, (QStringList{BackupDidFinish, RestoreDidFinish}));
    QVERIFY2(session.succeeded(), qPrintable(session.error()));
    QCOMPARE(tree(Session::dataFolder()), backedUp);
    // The former folder stays beside, under its dated name, as it was before the restore.
    const QStringList aside = folderEntries(session.data.root()).filter(u"Juvo-2009-03-11 15:00:00 "_s);
    // Checked before first() is used below, which needs a list that is not empty.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(tree(session.data.root() + u'/' + aside.first()), changed);
    // The restore's working folder carries ".restore-" in its name and must be gone once the job
    // has ended.
    QVERIFY(!folderEntries(session.data.root()).join(u' ').contains(u".restore-"_s));
    // The model is the restored one, and the client was sent it.
    QVERIFY(session.hasClientNamed(u"Lane"_s));
    QVERIFY(!session.hasClientNamed(u"Bell"_s));
    QVERIFY(session.pushes->operations().contains(u"setClients:"_s));
}

void TestBackupRestore::restoreGivesThePeopleBackWhenAsked_data()
{
    QTest::addColumn<bool>("restoreABPeople");

    QTest::newRow("people restored") << true;
    QTest::newRow("address book left alone") << false;
}

void TestBackupRestore::restoreGivesThePeopleBackWhenAsked()
{
    QFETCH(bool, restoreABPeople);

    Session session;
    const QString archive = session.data.root() + u"/Office"_s;
    QVERIFY(session.server.backupFilesToPath(archive, u"me"_s).ok());
    QTRY_COMPARE(session.finished, QStringList{BackupDidFinish});
    // The person is renamed in the address book after the backup.
    const QString ada = session.ada->uniqueIdentifier();
    // The card is a copy held by value, so the new name reaches the address book only through
    // updatePerson, and its file only through save.
    std::optional<ContactCard> person = session.data.book().personForUniqueId(ada);
    QVERIFY(person);
    person->lastName = u"Lang"_s;
    QVERIFY(session.data.book().updatePerson(*person));
    QVERIFY(session.data.book().save());

    QVERIFY(session.server.restoreWithFileAtPath(archive + u".juvobackup"_s, restoreABPeople, u"me"_s).ok());
    QTRY_COMPARE(session.finished, (QStringList{BackupDidFinish, RestoreDidFinish}));
    QVERIFY2(session.succeeded(), qPrintable(session.error()));
    // Given back, the person is a new card of the backed-up one; left alone, it is as renamed.
    QList<ContactCard> adas;
    // Looked up by first name because a restored person is a new card, which the old identifier
    // need not find. Finding exactly one also shows that the renamed card was replaced and not
    // joined by a second.
    for (const ContactCard &each : session.data.book().people()) {
        if (each.firstName == u"Ada"_s)
            adas.append(each);
    }
    QCOMPARE(adas.size(), 1);
    QCOMPARE(adas.first().lastName, restoreABPeople ? u"Lane"_s : u"Lang"_s);
}

void TestBackupRestore::failedBackupIsReportedAsFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");

    QTest::newRow("its folder is missing") << u"nowhere/Office"_s << QString() << u"could not be written"_s;
    QTest::newRow("no data folder") << u"Office"_s << u"no data folder"_s << u"no data folder"_s;
    QTest::newRow("relative path") << QString() << QString() << u"full path"_s;
    // Named in the error, so the user knows what to mend.
    QTest::newRow("a link inside") << u"Office"_s << u"link inside"_s << u"Notes/elsewhere"_s;
    // Written, then found not to restore: removed and reported.
    QTest::newRow("clients file the restore refuses") << u"Office"_s << u"bad clients"_s << u"would not restore"_s;
}

void TestBackupRestore::failedBackupIsReportedAsFailure()
{
    QFETCH(QString, path);
    QFETCH(QString, damage);
    QFETCH(QString, reason);

    Session session;
    CountingBeeps beeps;
    ScopedHook<UserInterfaceServices> hook(beeps);
    // An empty path in the row stands for the bare name "Office", which is relative; other rows
    // get a full path below the fixture's root.
    const QString target = path.isEmpty() ? u"Office"_s : session.data.root() + u'/' + path;
    const bool dataFolderMissing = damage == u"no data folder"_s;
    if (dataFolderMissing)
        QVERIFY(QDir(Session::dataFolder()).removeRecursively());
    if (damage == u"link inside"_s)
        QVERIFY(QFile::link(u"/etc"_s, Session::dataFolder() + u"/Notes/elsewhere"_s));
    if (damage == u"bad clients"_s)
        QVERIFY(!writeFile(Session::dataFolder() + u"/clients"_s, "<?xml version=\"1.0\"?><plist><array/></plist>").isEmpty());
    // Listed after the damage is done, so the later comparison shows only what the backup itself
    // added or removed.
    const QStringList before = folderEntries(session.data.root());

    // Even a backup bound to fail is accepted here; the failure arrives only with the notification
    // that ends it.
    QVERIFY(session.server.backupFilesToPath(target, u"me"_s).ok());
    QTRY_COMPARE(session.finished, QStringList{BackupDidFinish});
    QVERIFY(!session.succeeded());
    QVERIFY2(session.error().contains(reason), qPrintable(session.error()));
    // Only the missing data folder is expected to beep; the other failures are told by the
    // notification alone.
    QCOMPARE(beeps.beeps, dataFolderMissing ? 1 : 0);
    // Nothing half-made is left; only the people's backup is written into the data folder.
    QCOMPARE(folderEntries(session.data.root()), before);
}

void TestBackupRestore::badArchiveLeavesTheDataAsItWas_data()
{
    // The first column is either the name of a ready-made archive or a key such as "too big", for
    // which the test builds the archive itself. The second is a part of the error expected.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not a zip") << u"corrupt"_s << u"cannot be read"_s;
    QTest::newRow("climbs out") << u"traversal.zip"_s << u"leads out of its folder"_s;
    QTest::newRow("absolute path") << u"absolute.zip"_s << u"absolute path"_s;
    QTest::newRow("symbolic link") << u"symlink.zip"_s << u"symbolic link"_s;
    QTest::newRow("too big") << u"too big"_s << u"unpacks to more than"_s;
    QTest::newRow("larger than the free space") << u"larger than the disk"_s << u"its disk has free for it"_s;
    QTest::newRow("not a backup") << u"other folder"_s << u"holds no Juvo folder"_s;
    QTest::newRow("unreadable clients file") << u"bad clients"_s << u"clients file cannot be used"_s;
    QTest::newRow("no clients file") << u"no clients"_s << u"there is no clients file"_s;
    QTest::newRow("too many entries") << u"many entries"_s << u"more than the 50 allowed"_s;
    QTest::newRow("a hundred thousand tiny entries") << u"hundred thousand"_s << u"more than the 50000 allowed"_s;
    QTest::newRow("missing") << u"missing.zip"_s << u"does not exist"_s;
}

void TestBackupRestore::badArchiveLeavesTheDataAsItWas()
{
    QFETCH(QString, archive);
    QFETCH(QString, reason);

    QTemporaryDir elsewhere;
    // Names without a branch below keep this path into the fixtures folder. "missing.zip" is one
    // of them, and its row counts on no such file being there.
    QString path = QDir(QStringLiteral(JUVO_ARCHIVE_FIXTURES)).filePath(archive);
    if (archive == u"corrupt"_s) {
        // Begins with the signature of a zip entry but has no directory, so a look at the first
        // bytes alone would not unmask it.
        path = writeFile(elsewhere.filePath(u"corrupt.juvobackup"_s), "PK\x03\x04 not really a zip");
    } else if (archive == u"too big"_s) {
        // The 2,000,000 zero bytes pack into a small archive, so only a check of the unpacked size
        // can find them above this limit of 1,000,000.
        Defaults::standard().setValue(BackupRestoreController::MaximumRestoreSizeKey, 1'000'000);
        writeFile(elsewhere.filePath(u"Juvo/zeros"_s), QByteArray(2'000'000, '\0'));
        path = elsewhere.filePath(u"big.juvobackup"_s);
        QVERIFY(zipFolder(elsewhere.path(), u"Juvo"_s, path));
    } else if (archive == u"larger than the disk"_s) {
        // Allowed by the setting: only the disk's free space refuses it.
        Defaults::standard().setValue(BackupRestoreController::MaximumRestoreSizeKey, std::numeric_limits<qint64>::max());
        // The claim is 2^60 bytes, about 1.15 billion gigabytes. It still lies below the limit
        // just set, 2^63 - 1, so the refusal has to come from the disk's free space.
        path = writeFile(elsewhere.filePath(u"huge.juvobackup"_s), zipClaiming("Juvo/clients", quint64(1) << 60));
    } else if (archive == u"bad clients"_s) {
        writeFile(elsewhere.filePath(u"Juvo/clients"_s), "<?xml version=\"1.0\"?><plist><dict><key>");
        path = elsewhere.filePath(u"clients.juvobackup"_s);
        QVERIFY(zipFolder(elsewhere.path(), u"Juvo"_s, path));
    } else if (archive == u"no clients"_s) {
        writeFile(elsewhere.filePath(u"Juvo/readme.txt"_s), "only this");
        path = elsewhere.filePath(u"readme.juvobackup"_s);
        QVERIFY(zipFolder(elsewhere.path(), u"Juvo"_s, path));
    } else if (archive == u"hundred thousand"_s) {
        // Beyond the cap as it stands by default.
        path = writeFile(elsewhere.filePath(u"tiny.juvobackup"_s), zipOfEmptyFiles(100'000));
    } else if (archive == u"many entries"_s) {
        // The limit is 50 entries, and the archive holds 60 files besides the entry of their
        // folder.
        Defaults::standard().setValue(BackupRestoreController::MaximumRestoreEntriesKey, 50);
        for (int i = 0; i < 60; ++i)
            writeFile(elsewhere.filePath(u"Juvo/tiny %1"_s.arg(i)), "t");
        path = elsewhere.filePath(u"many.juvobackup"_s);
        QVERIFY(zipFolder(elsewhere.path(), u"Juvo"_s, path));
    } else if (archive == u"other folder"_s) {
        // There is a clients file, but in a folder of another name, so it is the missing Juvo
        // folder that must be reported.
        writeFile(elsewhere.filePath(u"Other/clients"_s), "not ours");
        path = elsewhere.filePath(u"other.juvobackup"_s);
        QVERIFY(zipFolder(elsewhere.path(), u"Other"_s, path));
    }

    // Built only after the limits are set and the archive is ready; its destructor clears the
    // limits again.
    Session session;
    // A client only in memory shows that nothing was reloaded.
    auto unsaved = std::make_shared<Client>();
    unsaved->setLastName(u"Unsaved"_s);
    ClientList::sharedInstance().insertInClients(unsaved, -1);
    const QMap<QString, QByteArray> stamps = fileStamps({session.data.root()});
    const QStringList before = folderEntries(session.data.root());
    session.pushes->records.clear();

    QVERIFY(session.server.restoreWithFileAtPath(path, true, u"me"_s).ok());
    QTRY_COMPARE(session.finished, QStringList{RestoreDidFinish});
    QVERIFY(!session.succeeded());
    QVERIFY2(session.error().contains(reason), qPrintable(session.error()));
    QCOMPARE(fileStamps({session.data.root()}), stamps);
    QCOMPARE(folderEntries(session.data.root()), before);
    QVERIFY(session.hasClientNamed(u"Unsaved"_s));
    QVERIFY(session.pushes->records.isEmpty());
    // A failed restore has to lift this state too, as requests that change data are refused while
    // it lasts.
    QVERIFY(!session.service().isRestoring());
}

void TestBackupRestore::requestsDuringARestore_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QCborArray>("arguments");
    QTest::addColumn<bool>("served");

    const QString me = u"me"_s;
    // Pairs an operation's selector with arguments encoded for that same operation, since the test
    // sends them as a raw call and no proxy matches them up.
    auto row = [](const char *name, std::string_view selector, const QCborArray &arguments, bool served) {
        QTest::newRow(name) << netSelector(selector) << arguments << served;
    };
    row("a read", Ops::allClientsFrom::selector, netEncodeArguments<Ops::allClientsFrom>(me), true);
    row("a preference read", Ops::preferencesValueForKey::selector, netEncodeArguments<Ops::preferencesValueForKey>(u"compoundTaxes"_s, me), true);
    row("a preference change", Ops::setPreferencesValue::selector, netEncodeArguments<Ops::setPreferencesValue>(QVariant(1), u"compoundTaxes"_s, me), false);
    // The id is made up, yet the call must still be answered without a failure when the test
    // repeats it after the restore.
    row("a client's change", Ops::clientWithId::selector, netEncodeArguments<Ops::clientWithId>(u"x"_s, QVariant(u"New"_s), u"clientCompany"_s, me), false);
    row("a new project", Ops::insertInProjects::selector, netEncodeArguments<Ops::insertInProjects>(QByteArray(), u"x"_s, qint64(-1), me), false);
    // The backup and the second restore are left out of the repetition at the end, so these paths
    // are never put to use.
    row("a backup", Ops::backupFilesToPath::selector, netEncodeArguments<Ops::backupFilesToPath>(u"/tmp/never"_s, me), false);
    row("another restore", Ops::restoreWithFileAtPath::selector, netEncodeArguments<Ops::restoreWithFileAtPath>(u"/tmp/never"_s, false, me), false);
}

void TestBackupRestore::requestsDuringARestore()
{
    QFETCH(QString, operation);
    QFETCH(QCborArray, arguments);
    QFETCH(bool, served);

    Session session;
    // Enough data that unpacking takes a while after the restore has begun.
    QByteArray noise(24 * 1024 * 1024, Qt::Uninitialized);
    // Random bytes hardly compress, so the archive stays about as large as the data and unpacking
    // takes time. The fixed seed gives the same bytes on every run. fillRange counts in 32-bit
    // words: 25,165,824 bytes are 6,291,456 words, which fill the uninitialized array completely.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    writeFile(Session::dataFolder() + u"/noise.bin"_s, noise);
    const QString archive = session.data.root() + u"/Office"_s;
    QVERIFY(session.server.backupFilesToPath(archive, u"me"_s).ok());
    QTRY_COMPARE_WITH_TIMEOUT(session.finished, QStringList{BackupDidFinish}, 30'000);

    QVERIFY(session.server.restoreWithFileAtPath(archive + u".juvobackup"_s, false, u"me"_s).ok());
    // The state must be set by the time the request is answered, so that no change can slip in
    // between.
    QVERIFY(session.service().isRestoring());
    const NetOutcome during = session.connection->call(operation, arguments);
    // Asked again after the call: only if the restore is still running does the answer show how
    // requests fare during one.
    QVERIFY(session.service().isRestoring());
    QCOMPARE(!during.failed(), served);
    if (!served)
        QVERIFY2(during.error.contains(u"being restored"_s), qPrintable(during.error));

    QTRY_COMPARE_WITH_TIMEOUT(session.finished, (QStringList{BackupDidFinish, RestoreDidFinish}), 30'000);
    QVERIFY2(session.succeeded(), qPrintable(session.error()));
    // Once the restore has ended, the same request is served again.
    if (operation != netSelector(Ops::restoreWithFileAtPath::selector) && operation != netSelector(Ops::backupFilesToPath::selector))
        QVERIFY2(!session.connection->call(operation, arguments).failed(), qPrintable(operation));
}

// The peer connects over TCP from the same machine and is refused all the same, so a loopback
// address does not make it a local client. The service runs as a separate process, with this test
// as its client.
void TestBackupRestore::networkPeersMayNotBackUpOrRestore()
{
    ClientFixture data;
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    // The other process reads the client list and the user defaults from disk, so both must be
    // written out before it starts.
    QVERIFY(list.writeToDisk());
    QVERIFY(Defaults::standard().synchronize());
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath(u"Juvo/clients"_s), "replaced");
    const QString archive = elsewhere.filePath(u"Office.juvobackup"_s);
    QVERIFY(zipFolder(elsewhere.path(), u"Juvo"_s, archive));

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QProcess service;
    // The service's complaints, such as "not listening", appear in the test's own output, while
    // its standard output stays readable here for the port.
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(JUVO_TEST_SERVICE), {QString::number(base)});
    QVERIFY(service.waitForStarted());
    // Ends the service however the test is left, also when a failed QVERIFY returns early.
    // terminate sends SIGTERM, on which the service quits in an orderly way.
    const auto stop = qScopeGuard([&service] {
        service.terminate();
        service.waitForFinished(10'000);
    });
    QByteArray output;
    // Evaluated anew at each try, so output that arrives in pieces is gathered until the word is
    // there.
    QTRY_VERIFY_WITH_TIMEOUT((output += service.readAllStandardOutput()).contains("listening "), 20'000);
    // "listening " has 10 characters, and the port runs from there to the line's end. It is read
    // and not taken to be base, as the service reports the port it really got.
    const qsizetype at = output.indexOf("listening ") + 10;
    const quint16 port = output.mid(at, output.indexOf('\n', at) - at).toUShort();
    QVERIFY(trustServiceAt(port));
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, port, trust, &error, 10'000);
    QVERIFY2(transport, qPrintable(error));
    NetClientConnection connection(std::move(transport));
    NetServerProxy server(&connection);
    QVERIFY(server.registerConnectedClient(registrationData(u"peer"_s)).valueOr(false));
    // Taken after registration, so that whatever connecting and registering wrote is not held
    // against the two requests.
    const QMap<QString, QByteArray> stamps = fileStamps({data.root()});

    // Unlike a local backup that fails, this one is refused in the answer itself, so there is no
    // notification to wait for.
    const auto backup = server.backupFilesToPath(data.root() + u"/Office"_s, u"peer"_s);
    QVERIFY(!backup.ok());
    QVERIFY2(backup.error().contains(u"server's own computer"_s), qPrintable(backup.error()));
    const auto restore = server.restoreWithFileAtPath(archive, false, u"peer"_s);
    QVERIFY(!restore.ok());
    QVERIFY2(restore.error().contains(u"server's own computer"_s), qPrintable(restore.error()));
    // The connection still serves what a peer may ask, and nothing was written or replaced.
    QVERIFY(server.serverName().ok());
    // Gives a job that had been started in spite of the refusal time to touch the files before the
    // stamps are compared.
    QTest::qWait(300);
    QCOMPARE(fileStamps({data.root()}), stamps);
}

// A save in place that a crash cut short is finished before zip reads the file, and while
// zip reads the folder, saves write new files whole.
void TestBackupRestore::backupReadsEveryProjectWhole()
{
    Session session;
    QVERIFY(session.registered);
    const ProjectPtr project = ClientFixture::storedProject(u"Cut"_s, session.ada->uniqueIdentifier());
    for (int e = 0; e < 20; ++e) {
        const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventName(u"Work %1"_s.arg(e));
        project->insertInJobEvents(event, e);
    }
    QVERIFY(project->writeProjectToDisk());
    const QString path = QDir(Project::projectSavePath()).filePath(project->uniqueIdentifier() + u'.' + Project::FileExtension);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child has its own copy of the memory, so the new names and the hook do not reach the
    // parent's project. The file on disk is shared, and that is where the cut-off save leaves its
    // mark.
    if (child == 0) {
        project->jobEvents().first()->setJobEventNotes(u"Cut short"_s);
        project->setProjectName(u"Cut short"_s);
        // SIGKILL ends the child as soon as a piece is written, with no destructor or cleanup run,
        // much as a crash would. If no piece is ever written, the child leaves with _exit(3) and
        // the parent's WIFSIGNALED check fails.
        SplicedFile::setStepHook([](SplicedFile::Step step) {
            if (step == SplicedFile::Step::PieceWritten)
                ::raise(SIGKILL);
        });
        project->writeProjectToDisk();
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status), "the save in place was never cut short");

    // A whole save's file that a killed process left is no part of the data.
    const QString leftover = u"Projects/."_s + QFileInfo(path).fileName() + u".3z.saving"_s;
    // For a project file "a.b" this is ".a.b.3z.saving" in the same folder. The archive is checked
    // below for not containing it.
    QVERIFY(!writeFile(Session::dataFolder() + u'/' + leftover, "killed").isEmpty());

    const QString out = session.data.root() + u"/out"_s;
    QVERIFY(QDir().mkpath(out));
    QVERIFY(session.server.backupFilesToPath(out + u"/Office"_s, u"me"_s).ok());
    QTRY_COMPARE(session.finished, QStringList{BackupDidFinish});
    QVERIFY2(session.succeeded(), qPrintable(session.error()));
    QProcess unzip;
    // With -p, unzip writes the file's content to standard output, so the project can be read
    // without unpacking the archive.
    unzip.start(u"/usr/bin/unzip"_s, {u"-p"_s, out + u"/Office.juvobackup"_s, u"Juvo/Projects/"_s + QFileInfo(path).fileName()});
    QVERIFY(unzip.waitForFinished());
    const QVariantMap backedUp = PropertyList::fromData(unzip.readAllStandardOutput()).value_or(QVariant()).toMap();
    // Only the killed child ever used this name. Finding it in the archive shows that the save was
    // completed from its log and not undone.
    QCOMPARE(backedUp.value(u"projectName"_s).toString(), u"Cut short"_s);
    // The finished log lies hidden beside its file, in the folder and in the archive.
    const QString log = u"Projects/."_s + QFileInfo(path).fileName() + u".redo"_s;
    QVERIFY(QFileInfo::exists(Session::dataFolder() + u'/' + log));
    QVERIFY(archiveEntries(out + u"/Office.juvobackup"_s).contains(u"Juvo/"_s + log));
    QVERIFY(!archiveEntries(out + u"/Office.juvobackup"_s).contains(u"Juvo/"_s + leftover));

    // The project's next saves: whole (its file changed since), then in place, but whole
    // while a backup runs.
    QVERIFY(project->writeProjectToDisk());
    project->setProjectName(u"In place"_s);
    // Read after the whole save above, which gave the file a new inode; only the save that follows
    // is expected to keep it.
    quint64 before = inode(path);
    QVERIFY(project->writeProjectToDisk());
    QCOMPARE(inode(path), before);
    // Nothing waits between this request and the save below, so the save falls while the backup is
    // running.
    QVERIFY(session.server.backupFilesToPath(out + u"/Again"_s, u"me"_s).ok());
    project->setProjectName(u"During the backup"_s);
    QVERIFY(project->writeProjectToDisk());
    // The new inode shows that the old file was replaced and not rewritten, so a zip that has it
    // open can read it unchanged to its end.
    QVERIFY(inode(path) != before);
    QTRY_COMPARE(session.finished, (QStringList{BackupDidFinish, BackupDidFinish}));
    QVERIFY2(session.succeeded(), qPrintable(session.error()));
    // Read again because the save during the backup replaced the file; with the backup ended, the
    // next save has to go in place.
    before = inode(path);
    project->setProjectName(u"After the backup"_s);
    QVERIFY(project->writeProjectToDisk());
    QCOMPARE(inode(path), before);

    // The archive with its log restores; the log, done, never touches the restored file,
    // and the restored project's saves go in place again.
    QVERIFY(session.server.restoreWithFileAtPath(out + u"/Office.juvobackup"_s, false, u"me"_s).ok());
    QTRY_COMPARE(session.finished, (QStringList{BackupDidFinish, BackupDidFinish, RestoreDidFinish}));
    QVERIFY2(session.succeeded(), qPrintable(session.error()));
    // The restore rebuilds the model, so the id now leads to a new object. From here on the saves
    // go through it, and the old project is no longer used.
    const ProjectPtr restored = Project::projectForId(project->uniqueIdentifier());
    QVERIFY(restored && restored != project);
    QCOMPARE(restored->projectName(), u"Cut short"_s);
    QVERIFY(restored->writeProjectToDisk());
    restored->setProjectName(u"Restored"_s);
    // Taken after the first save of the restored project, so only the second save is required to
    // go in place.
    before = inode(path);
    QVERIFY(restored->writeProjectToDisk());
    QCOMPARE(inode(path), before);
    QCOMPARE(Project::loadProjectWithId(project->uniqueIdentifier())->projectName(), u"Restored"_s);
}

// A main without a user interface: a QCoreApplication gives the event loop the notifications need,
// and no display has to be present.
QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
