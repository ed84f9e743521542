/*
 * Runs the compressor and the uncompressor against real zip and unzip programs in temporary
 * folders. A run is started, returns at once and reports later through the event loop, so the
 * tests wait for a delegate status and then compare the notifications, the error text and what is
 * left on disk. Zero stands for success. The failure cases also check that earlier files are
 * untouched and no partial result remains.
 */
#include "foundation/io/ZYRFileCompress.h"
#include "foundation/io/ZYRFileUncompress.h"
#include "foundation/objects/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One recorder can serve a compressor and an uncompressor at once; statuses then holds the reports
// of both in order of arrival, without telling them apart.
struct Recorder : ZYRFileCompressDelegate
{
    void fileCompress(ZYRFileCompress *, int status) override { statuses.append(status); }
    void fileUncompress(ZYRFileUncompress *, int status) override { statuses.append(status); }
    QList<int> statuses;
};

// Lets a test see the program a run started.
struct WatchedCompress : ZYRFileCompress
{
    using ZYRFileCompress::runningTask;
    using ZYRFileCompress::ZYRFileCompress;
};

// Makes the parent folders as needed and returns the path, so a call can be used in place of it. A
// file that cannot be opened gives a null string. The contents are flushed when the QFile goes out
// of scope.
QString writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(contents);
    return path;
}

// A missing file reads as empty, so comparing with expected non-empty contents fails without a
// separate check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList archiveEntries(const QString &archive)
{
    QProcess unzip;
    // -Z1 lists the bare entry names, one to a line.
    unzip.start(u"/usr/bin/unzip"_s, {u"-Z1"_s, archive});
    unzip.waitForFinished();
    QStringList entries = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The order inside an archive follows the file system, so the names are sorted before they are
    // compared.
    entries.sort();
    return entries;
}

QStringList folderEntries(const QString &folder)
{
    // Hidden and system entries are included so that a leftover temporary file or folder cannot go
    // unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString archiveFixture(const QString &name)
{
    // The fixtures are found through the environment, so JUVO_TEST_DATA must be set for the tests
    // that use them.
    return QDir(qEnvironmentVariable("JUVO_TEST_DATA")).filePath(u"archives/"_s + name);
}

} // namespace

class tst_ZYRFileCompress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void archivePath_data();
    void archivePath();

    void compressPacksFolderUnderItsName();
    void compressFailureIsReportedAsFailure();
    void compressNamesTheFolderAtFault_data();
    void compressNamesTheFolderAtFault();
    void compressTakesFilesGoneMidwayAsGone();
    void compressTwiceReportsOnlyTheSecondRun();
    void cancelStopsEveryRun();

    void uncompressMergesIntoDestination();
    void uncompressRefusesBadArchives_data();
    void uncompressRefusesBadArchives();
    void uncompressHoldsToTheSizeCap_data();
    void uncompressHoldsToTheSizeCap();

private:
    void observe(const QString &name);
    // Names of the four observed notifications, in the order they were posted since init().
    QStringList m_posted;
};

void tst_ZYRFileCompress::init()
{
    // Has to come before observing again: an observer kept from the test before would append each
    // name twice.
    NotificationCenter::resetDefaultCenter();
    m_posted.clear();
    for (const QString &name : {ZYRFileCompress::DidFinishNotification, ZYRFileCompress::DidFailNotification, ZYRFileUncompress::DidFinishNotification,
                                ZYRFileUncompress::DidFailNotification})
        observe(name);
}

void tst_ZYRFileCompress::observe(const QString &name)
{
    // With no sender given, posts are caught from compressors and uncompressors that the tests
    // create later.
    NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const Notification &n) { m_posted.append(n.name); });
}

void tst_ZYRFileCompress::archivePath_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hideZip");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("expected");

    // The appended extension follows .zip; hiding .zip, as in the next row, leaves the appended
    // one alone.
    QTest::newRow("both extensions") << u"/tmp/out"_s << u"Backup"_s << false << u"juvobackup"_s << u"/tmp/out/Backup.zip.juvobackup"_s;
    QTest::newRow("zip hidden") << u"/tmp/out"_s << u"Backup"_s << true << u"juvobackup"_s << u"/tmp/out/Backup.juvobackup"_s;
    // Without a file name the destination is itself the archive's path, and the extensions go
    // straight onto it.
    QTest::newRow("no name") << u"/tmp/out"_s << QString() << false << QString() << u"/tmp/out.zip"_s;
    QTest::newRow("no name, appended") << u"/tmp/out"_s << QString() << true << u"juvobackup"_s << u"/tmp/out.juvobackup"_s;
    QTest::newRow("relative") << u"out"_s << u"Backup"_s << false << QString() << u"out/Backup.zip"_s;
}

void tst_ZYRFileCompress::archivePath()
{
    QFETCH(QString, destination);
    QFETCH(QString, name);
    QFETCH(bool, hideZip);
    QFETCH(QString, appended);
    QFETCH(QString, expected);

    ZYRFileCompress compressor;
    compressor.setDestinationPath(destination);
    compressor.setCompressedFileName(name);
    compressor.setHideZipPathExtension(hideZip);
    compressor.setAppendedPathExtension(appended);
    QCOMPARE(compressor.archivePath(), expected);
}

void tst_ZYRFileCompress::compressPacksFolderUnderItsName()
{
    QTemporaryDir home;
    const QString data = home.filePath(u"Data"_s);
    writeFile(data + u"/a.txt"_s, "a");
    // A leading dash could be taken for an option and a space could split the name, if paths
    // reached the program carelessly.
    writeFile(data + u"/-dash/b c.txt"_s, "b");
    const QString stale = writeFile(data + u"/stale.txt"_s, "old");
    QDir().mkpath(home.filePath(u"out"_s));

    Recorder recorder;
    ZYRFileCompress compressor(data);
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.filePath(u"out"_s));
    compressor.setCompressedFileName(u"Backup"_s);
    compressor.setAppendedPathExtension(u"juvobackup"_s);
    compressor.setHideZipPathExtension(true);
    compressor.compress();
    // The report needs the event loop, which QTRY_COMPARE keeps running while it waits.
    QTRY_COMPARE(recorder.statuses, QList<int>{0});
    QCOMPARE(m_posted, QStringList{ZYRFileCompress::DidFinishNotification});

    const QString archive = home.filePath(u"out/Backup.juvobackup"_s);
    // The entries start with the folder's own name, not with its contents or its full path, so
    // unpacking brings back Data as a folder.
    QCOMPARE(archiveEntries(archive), (QStringList{u"Data/"_s, u"Data/-dash/"_s, u"Data/-dash/b c.txt"_s, u"Data/a.txt"_s, u"Data/stale.txt"_s}));

    // A second backup replaces the first instead of adding to it.
    QVERIFY(QFile::remove(stale));
    // Uses the same object again, which checks that a finished run leaves it ready for another.
    compressor.compress();
    QTRY_COMPARE(recorder.statuses, (QList<int>{0, 0}));
    QVERIFY(!archiveEntries(archive).contains(u"Data/stale.txt"_s));
    // The archive is alone in its folder: no temporary file of either run has stayed.
    QCOMPARE(folderEntries(home.filePath(u"out"_s)), QStringList{u"Backup.juvobackup"_s});
}

void tst_ZYRFileCompress::compressFailureIsReportedAsFailure()
{
    QTemporaryDir home;
    // Stands exactly where the new archive would go, so a run that wrote there directly would
    // destroy it.
    const QString previous = writeFile(home.filePath(u"Backup.zip"_s), "previous backup");

    Recorder recorder;
    // The source folder was never made, so the run has to fail.
    ZYRFileCompress compressor(home.filePath(u"Missing"_s));
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.path());
    compressor.setCompressedFileName(u"Backup"_s);
    compressor.compress();
    QTRY_COMPARE(recorder.statuses.size(), 1);
    // Just a status other than zero is promised; its value is left open.
    QVERIFY(recorder.statuses.first() != 0);
    QCOMPARE(m_posted, QStringList{ZYRFileCompress::DidFailNotification});
    QVERIFY(!compressor.errorString().isEmpty());
    // The earlier archive stays whole and nothing half-made is left beside it.
    QCOMPARE(readFile(previous), "previous backup");
    QCOMPARE(folderEntries(home.path()), QStringList{u"Backup.zip"_s});
}

void tst_ZYRFileCompress::compressNamesTheFolderAtFault_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("error");

    QTest::newRow("a missing folder") << u"Backups"_s << u"The folder %1/Backups does not exist."_s;
    // With three levels missing the message names Backups, the first one to make, and not the full
    // path.
    QTest::newRow("missing folders: the outermost") << u"Backups/2026/June"_s << u"The folder %1/Backups does not exist."_s;
    QTest::newRow("a file where the folder should be") << u"plain.txt"_s << u"%1/plain.txt is no folder."_s;
}

// A backup that cannot start says which folder the user must make or choose again.
void tst_ZYRFileCompress::compressNamesTheFolderAtFault()
{
    QFETCH(QString, destination);
    QFETCH(QString, error);
    QTemporaryDir home;
    writeFile(home.filePath(u"Data/a.txt"_s), "a");
    writeFile(home.filePath(u"plain.txt"_s), "not a folder");

    Recorder recorder;
    ZYRFileCompress compressor(home.filePath(u"Data"_s));
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.filePath(destination));
    compressor.setCompressedFileName(u"Backup"_s);
    compressor.compress();
    QTRY_COMPARE(recorder.statuses.size(), 1);
    QVERIFY(recorder.statuses.first() != 0);
    // The temporary folder's path differs from run to run, so it is filled in for %1 here.
    QCOMPARE(compressor.errorString(), error.arg(home.path()));
    // Nothing is made on the way.
    QCOMPARE(folderEntries(home.path()), (QStringList{u"Data"_s, u"plain.txt"_s}));
}

// Files removed while zip reads the folder, as a save's temporary file is renamed away,
// were listed but are no longer there: the run still succeeds, holding what is left.
void tst_ZYRFileCompress::compressTakesFilesGoneMidwayAsGone()
{
    QTemporaryDir home;
    const QString data = home.filePath(u"Data"_s);
    // Large files, long for zip to read without taking the disk, among small ones: some of
    // these come after the first large file in the order zip reads the folder, which is
    // the file system's. They go while zip reads it.
    QStringList small;
    for (int i = 0; i < 16; ++i)
        small.append(writeFile(data + u"/small-%1.txt"_s.arg(i), "small"));
    QStringList large;
    for (int i = 0; i < 4; ++i) {
        QFile file(data + u"/large-%1.bin"_s.arg(i));
        // 192 << 20 is 192 MiB. Growing the file by resize writes no data, so the four files can
        // stay sparse.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(192) << 20));
        large.append(file.fileName());
    }
    QDir().mkpath(home.filePath(u"out"_s));

    Recorder recorder;
    WatchedCompress compressor(data);
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.filePath(u"out"_s));
    compressor.setCompressedFileName(u"Backup"_s);
    compressor.compress();
    // The program must have been started when compress() returns, since its process id is needed
    // next.
    QVERIFY(compressor.runningTask());
    const qint64 zip = compressor.runningTask()->processId();
    // Linux lists a process's open files as links under /proc/<pid>/fd. A link leading to one of
    // the large files shows that zip is in the middle of reading the folder.
    const auto readingLarge = [&] {
        const QDir descriptors(u"/proc/%1/fd"_s.arg(zip));
        const QStringList entries = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&](const QString &fd) { return large.contains(QFileInfo(descriptors.filePath(fd)).symLinkTarget()); });
    };
    // Also ends when a status arrives, so that a run which is already over fails at once on the
    // next line instead of after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(readingLarge() || !recorder.statuses.isEmpty(), 20000);
    QVERIFY2(recorder.statuses.isEmpty(), "zip was done before the files could go");
    for (const QString &path : small)
        QVERIFY(QFile::remove(path));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses, QList<int>{0}, 60000);
    QCOMPARE(m_posted, QStringList{ZYRFileCompress::DidFinishNotification});
    // The small files are not checked: whether one was read before its removal depends on the
    // folder's order. The large ones were never touched and must all be there.
    const QStringList entries = archiveEntries(home.filePath(u"out/Backup.zip"_s));
    for (const QString &path : large)
        QVERIFY(entries.contains(u"Data/"_s + QFileInfo(path).fileName()));
}

void tst_ZYRFileCompress::compressTwiceReportsOnlyTheSecondRun()
{
    QTemporaryDir home;
    const QString data = home.filePath(u"Data"_s);
    writeFile(data + u"/a.txt"_s, "a");

    Recorder recorder;
    ZYRFileCompress compressor(data);
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.filePath(u"Backup"_s));
    // No extension at all: the archive keeps the bare name.
    compressor.setHideZipPathExtension(true);
    compressor.compress();
    // Called before the event loop has run, so the first run has had no chance to report. The
    // second takes its place.
    compressor.compress();
    QTRY_COMPARE(recorder.statuses, QList<int>{0});
    // The wait above ends with the first matching report. This gives a late report from the
    // replaced run time to show up as a second entry.
    QTest::qWait(200);
    QCOMPARE(recorder.statuses, QList<int>{0});
    QCOMPARE(folderEntries(home.path()), (QStringList{u"Backup"_s, u"Data"_s}));
    QCOMPARE(archiveEntries(home.filePath(u"Backup"_s)), (QStringList{u"Data/"_s, u"Data/a.txt"_s}));
}

void tst_ZYRFileCompress::cancelStopsEveryRun()
{
    QTemporaryDir home;
    const QString data = home.filePath(u"Data"_s);
    writeFile(data + u"/a.txt"_s, "a");
    QDir().mkpath(home.filePath(u"restore"_s));

    Recorder recorder;
    // Nothing runs yet: a cancel changes nothing.
    NotificationCenter::defaultCenter().post(ZYRFileCompress::CancelNotification);
    // Lets the event loop run, so that a report sent late would be seen too.
    QTest::qWait(50);
    QVERIFY(recorder.statuses.isEmpty());
    QVERIFY(m_posted.isEmpty());

    ZYRFileCompress compressor(data);
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.filePath(u"Backup"_s));
    // This archive is refused even without a cancel, for its symbolic link. The error text
    // compared below therefore shows that the cancel ended the run first.
    ZYRFileUncompress uncompressor(archiveFixture(u"symlink.zip"_s));
    uncompressor.setDelegate(&recorder);
    uncompressor.setDestinationPath(home.filePath(u"restore"_s));
    // Both programs are started and nothing has been reported before the cancel arrives.
    compressor.compress();
    uncompressor.uncompress();
    QVERIFY(compressor.isRunning() && uncompressor.isRunning());
    // A single post stops both classes, although the name belongs to the compressor, and the
    // sender need not be the object that runs.
    NotificationCenter::defaultCenter().post(ZYRFileCompress::CancelNotification, this);

    // One report for each object, and neither may claim success.
    QTRY_COMPARE(recorder.statuses.size(), 2);
    QVERIFY(!recorder.statuses.contains(0));
    QCOMPARE(compressor.errorString(), u"The run was cancelled."_s);
    QCOMPARE(uncompressor.errorString(), u"The run was cancelled."_s);
    // Which of the two fails first is not fixed, so the names are compared in sorted order.
    m_posted.sort();
    QCOMPARE(m_posted, (QStringList{ZYRFileCompress::DidFailNotification, ZYRFileUncompress::DidFailNotification}));
    // No Backup.zip, whole or partial, and no unpacking folder may remain.
    QCOMPARE(folderEntries(home.path()), (QStringList{u"Data"_s, u"restore"_s}));
    QVERIFY(folderEntries(home.filePath(u"restore"_s)).isEmpty());
}

void tst_ZYRFileCompress::uncompressMergesIntoDestination()
{
    QTemporaryDir home;
    const QString data = home.filePath(u"source/Data"_s);
    writeFile(data + u"/a.txt"_s, "new a");
    writeFile(data + u"/sub/b.txt"_s, "b");
    const QString restore = home.filePath(u"restore"_s);
    // The destination already has a Data folder: a.txt clashes with the archive and must be
    // replaced, while keep.txt is not in it and must survive.
    writeFile(restore + u"/Data/a.txt"_s, "old a");
    writeFile(restore + u"/Data/keep.txt"_s, "keep");

    Recorder recorder;
    ZYRFileCompress compressor(data);
    compressor.setDelegate(&recorder);
    compressor.setDestinationPath(home.filePath(u"Backup"_s));
    compressor.compress();
    QTRY_COMPARE(recorder.statuses, QList<int>{0});

    ZYRFileUncompress uncompressor(home.filePath(u"Backup.zip"_s));
    uncompressor.setDelegate(&recorder);
    uncompressor.setDestinationPath(restore);
    uncompressor.uncompress();
    // The recorder is shared, so the first 0 is from the compressor and the second from the
    // uncompressor.
    QTRY_COMPARE(recorder.statuses, (QList<int>{0, 0}));
    QCOMPARE(m_posted, (QStringList{ZYRFileCompress::DidFinishNotification, ZYRFileUncompress::DidFinishNotification}));
    QCOMPARE(readFile(restore + u"/Data/a.txt"_s), "new a");
    QCOMPARE(readFile(restore + u"/Data/sub/b.txt"_s), "b");
    QCOMPARE(readFile(restore + u"/Data/keep.txt"_s), "keep");
    // The private unpacking folder is gone.
    QCOMPARE(folderEntries(restore), QStringList{u"Data"_s});
}

void tst_ZYRFileCompress::uncompressRefusesBadArchives_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("reason");

    QTest::newRow("climbs out") << u"traversal.zip"_s << u"leads out of its folder"_s;
    QTest::newRow("climbs out with backslashes") << u"backslash.zip"_s << u"leads out of its folder"_s;
    QTest::newRow("absolute") << u"absolute.zip"_s << u"absolute path"_s;
    QTest::newRow("symbolic link") << u"symlink.zip"_s << u"symbolic link"_s;
    // This one is turned away by unzip itself, so the message carries its status, while the
    // reasons above concern the entries' names or kinds.
    QTest::newRow("password") << u"encrypted.zip"_s << u"unzip ended with status"_s;
    QTest::newRow("not a zip") << u"corrupt"_s << u"cannot be read"_s;
    QTest::newRow("missing") << u"missing.zip"_s << u"does not exist"_s;
}

void tst_ZYRFileCompress::uncompressRefusesBadArchives()
{
    QFETCH(QString, archive);
    QFETCH(QString, reason);

    QTemporaryDir home;
    // Two levels deep, so that an entry climbing one or two folders up still lands inside the
    // temporary folder, where the checks at the end look for it.
    const QString restore = home.filePath(u"deep/restore"_s);
    QDir().mkpath(restore);
    QString path = archiveFixture(archive);
    // Made on the spot: it begins with the signature of a zip entry, but no valid archive follows.
    if (archive == u"corrupt"_s)
        path = writeFile(home.filePath(u"corrupt.zip"_s), QByteArray("PK\x03\x04 not really a zip"));

    Recorder recorder;
    ZYRFileUncompress uncompressor(path);
    uncompressor.setDelegate(&recorder);
    uncompressor.setDestinationPath(restore);
    uncompressor.uncompress();
    QTRY_COMPARE(recorder.statuses.size(), 1);
    QVERIFY(recorder.statuses.first() != 0);
    QCOMPARE(m_posted, QStringList{ZYRFileUncompress::DidFailNotification});
    // Comparing the reason keeps a row from passing because the archive failed for some other
    // cause; the full text is printed when it differs.
    QVERIFY2(uncompressor.errorString().contains(reason), qPrintable(uncompressor.errorString()));
    QVERIFY(folderEntries(restore).isEmpty());
    QVERIFY(!QFile::exists(home.filePath(u"deep/escaped.txt"_s)));
    QVERIFY(!QFile::exists(home.filePath(u"escaped.txt"_s)));
}

void tst_ZYRFileCompress::uncompressHoldsToTheSizeCap_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("understated");
    QTest::addColumn<bool>("unpacks");

    QTest::newRow("within the cap") << qint64(3'000'000) << 1 << false << true;
    // The sizes in the listing are true here and already exceed the cap: 2'000'000 against
    // 1'000'000.
    QTest::newRow("listed as too big") << qint64(1'000'000) << 1 << false << false;
    // The listing claims 100 bytes an entry; what the program writes gives it away.
    QTest::newRow("understates its size") << qint64(1'000'000) << 1 << true << false;
    // Two files of 1'000'000 bytes each just fit the cap alone but make 2'000'000 together, so the
    // cap has to hold for the sum.
    QTest::newRow("understates, each file within the cap") << qint64(1'000'000) << 2 << true << false;
    // A cap of 0 means no limit.
    QTest::newRow("understates its size, no cap") << qint64(0) << 1 << true << true;
}

void tst_ZYRFileCompress::uncompressHoldsToTheSizeCap()
{
    QFETCH(qint64, cap);
    QFETCH(int, files);
    QFETCH(bool, understated);
    QFETCH(bool, unpacks);

    // 2'000'000 zero bytes, in one file or spread evenly over several.
    const quint32 fileSize = 2'000'000 / quint32(files);
    QTemporaryDir home;
    for (int i = 0; i < files; ++i)
        writeFile(home.filePath(u"Data/zeros%1"_s.arg(i)), QByteArray(fileSize, '\0'));
    QProcess zip;
    // Zipping from inside the folder gives entries the relative names Data/..., which the checks
    // below rely on.
    zip.setWorkingDirectory(home.path());
    zip.start(u"/usr/bin/zip"_s, {u"-q"_s, u"-r"_s, u"big.zip"_s, u"Data"_s});
    QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
    const QString archive = home.filePath(u"big.zip"_s);
    if (understated) {
        // The QFile lives in this block alone, so the changed bytes are flushed before the
        // uncompressor opens the archive.
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The size's four bytes as they lie in memory, to be found in the same form in the
        // archive.
        const QByteArray real(reinterpret_cast<const char *>(&fileSize), 4);
        const quint32 claimed = 100;
        // The unpacked size of each entry's local header (offset 22) and of its central
        // record (offset 24). The build is little-endian, as the format.
        const auto understate = [&bytes, &real, &claimed](const QByteArray &signature, int offset) {
            int count = 0;
            for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 1)) {
                // Replaces a field just where it holds the real size. The entry for the Data
                // folder has size 0 and is passed over, so the count comes out as the number of
                // files.
                if (bytes.mid(at + offset, 4) == real) {
                    bytes.replace(at + offset, 4, QByteArray(reinterpret_cast<const char *>(&claimed), 4));
                    ++count;
                }
            }
            return count;
        };
        // If a header were missed, the archive would not be the one the row describes, so both
        // counts are checked.
        QCOMPARE(understate(QByteArray("PK\x03\x04", 4), 22), files);
        QCOMPARE(understate(QByteArray("PK\x01\x02", 4), 24), files);
        // Reading left the position at the end. Four bytes replaced four, so writing from the
        // start covers the old contents exactly.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QString restore = home.filePath(u"restore"_s);
    QDir().mkpath(restore);

    Recorder recorder;
    ZYRFileUncompress uncompressor(archive);
    uncompressor.setDelegate(&recorder);
    uncompressor.setDestinationPath(restore);
    uncompressor.setMaximumUnpackedSize(cap);
    uncompressor.uncompress();
    QTRY_COMPARE(recorder.statuses.size(), 1);
    if (unpacks) {
        QCOMPARE(recorder.statuses.first(), 0);
        // The full size must arrive even where the listing claims 100 bytes, so the claim does not
        // cut the file short.
        QCOMPARE(QFileInfo(restore + u"/Data/zeros0"_s).size(), qint64(fileSize));
        return;
    }
    QVERIFY(recorder.statuses.first() != 0);
    QVERIFY2(uncompressor.errorString().contains(u"unpacks to more than"_s), qPrintable(uncompressor.errorString()));
    // What was unpacked before the cap was hit must be gone as well.
    QVERIFY(folderEntries(restore).isEmpty());
}

// No display is needed, but the application object is: the processes report through its event
// loop.
QTEST_GUILESS_MAIN(tst_ZYRFileCompress)
#include "tst_ZYRFileCompress.moc"
