#include "foundation/io/SplicedFile.h"
#include "tests/DiskCutsShort.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using ExternalChange = std::function<void(const QString &path)>;
Q_DECLARE_METATYPE(ExternalChange)
using Damage = std::function<void(const QString &path, const QString &log)>;
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(SplicedFile::Step)
using Stretches = std::vector<SplicedFile::Stretch>;
Q_DECLARE_METATYPE(Stretches)

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void overwrite(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Times set back, as a copying tool that keeps them does, so that only the content tells.
void setTimesBack(const QString &path)
{
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

const QByteArray First = "<first>\n<second>\n";

// The note kept on the file at path; other tests may keep theirs beside it.
QString notePath(const QString &path)
{
    const QByteArray name = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/juvo/saved/"_s + QString::fromLatin1(name);
}

quint64 inode(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// The redo log of the file at path, hidden beside it.
QString logPath(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + u"/."_s + info.fileName() + u".redo"_s;
}

// Whether the log still waits to be applied: its state follows the eight bytes of its mark.
bool logPending(const QString &log)
{
    const QByteArray bytes = contents(log);
    return bytes.size() >= 16 && bytes.mid(8, 8) != QByteArray(8, '\0');
}

// The old file and a save of it in place: two changed pieces around one kept stretch, so
// that a save stopped between them leaves a mix on disk.
const QByteArray Old = "<one>\n<two>\n<three>\n";
const QByteArray New = "<ONE>\n<two>\n<THREE>\n";
const QByteArray NewOwn = "<ONE>\n<THREE>\n";
const std::vector<SplicedFile::Stretch> Kept{{6, 6, 6}};

SplicedFile::Step killAt = SplicedFile::Step::Done;

void killHere(SplicedFile::Step step)
{
    if (step == killAt)
        ::raise(SIGKILL);
}

// A larger old file, and saves of it in place: two pieces far apart that keep the size,
// and a tail that grows it.
const QByteArray BigOld = QByteArray("<big>\n").repeated(4096 / 6).leftJustified(4096, '.');
const QByteArray TwoPieces = "AAAAAABBBBBB";
const Stretches AroundTwoPieces{{0, 0, 10}, {6, 16, 3984}, {12, 4006, 90}};
const QByteArray BigWithTwoPieces = BigOld.left(10) + "AAAAAA" + BigOld.mid(16, 3984) + "BBBBBB" + BigOld.mid(4006);
const QByteArray Tail(1500, 't');
const Stretches BeforeTail{{0, 0, 4096}};

// The files beside the one saved that a whole save names before it replaces it.
QStringList temporaries(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (SplicedFile::isTemporary(name))
            found.append(name);
    return found;
}

// What the step hook of a save under way found of its own file, and whether a sweep took it.
QString sweptFolder;
int temporariesSeen = 0;
bool liveOneSwept = false;

void sweepHere(SplicedFile::Step step)
{
    if (step != SplicedFile::Step::WholeNamed)
        return;
    for (const QString &name : temporaries(sweptFolder)) {
        ++temporariesSeen;
        liveOneSwept = SplicedFile::removeLeftover(sweptFolder + u'/' + name) || liveOneSwept;
    }
}

// Fills the file system of the folder until it has no room, then frees the given bytes.
QString filler;
qint64 leftFree = 0;

void fillDisk()
{
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'f');
    while (file.write(block) == block.size() && file.flush()) { }
    file.close();
    QFile::resize(filler, std::max<qint64>(0, QFileInfo(filler).size() - leftFree));
}

void fillDiskHere(SplicedFile::Step step)
{
    if (step == SplicedFile::Step::LogSynced)
        fillDisk();
}

// Runs the scenario in a child process inside a user and mount namespace of its own, with
// a file system of the given size mounted on the folder: a full disk that leaves the
// machine's alone. What failed comes back as text; 77 when the namespace cannot be made.
struct SmallDiskRun
{
    int status = -1;
    QString failures;
};

SmallDiskRun onSmallDisk(const QString &folder, const char *size, QString (*scenario)(const QString &folder))
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const auto writeTo = [](const char *path, const QByteArray &text) {
            QFile file(QString::fromLatin1(path));
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeTo("/proc/self/setgroups", "deny")
            || !writeTo("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") || !writeTo("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")
            || ::mount("none", QFile::encodeName(folder).constData(), "tmpfs", 0, QByteArray(QByteArray("size=") + size).constData()) != 0)
            ::_exit(77);
        const QByteArray failures = scenario(folder).toUtf8();
        const bool reported = ::write(pipeEnds[1], failures.constData(), size_t(failures.size())) == failures.size();
        ::_exit(failures.isEmpty() && reported ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    SmallDiskRun run;
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            output.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.failures = QString::fromUtf8(output);
    return run;
}

// The checks of a scenario in a child, which reports what failed instead of failing.
#define EXPECT(condition, what)                                                                                                                                \
    if (!(condition))                                                                                                                                          \
        return QString(what) + u" ("_s + QStringLiteral(#condition) + u')';

// A save in place that a full disk stops before it changes the file fails whole and takes
// no effect later; a load while the disk is still full names the cause and leaves the file
// as it was, and once there is room it finishes the save.
QString fullDiskDuringASaveInPlace(const QString &folder)
{
    const QString path = folder + u"/list.plist"_s;
    filler = folder + u"/filler"_s;
    // 16 KiB left: less than the file grows by.
    leftFree = 16 * 1024;
    const QByteArray grown(64 * 1024, 'g');
    SplicedFile file;
    QString error;
    EXPECT(file.write(path, BigOld, {}, &error), error);
    SplicedFile::setStepHook(fillDiskHere);
    const bool written = file.write(path, grown, BeforeTail, &error);
    SplicedFile::setStepHook(nullptr);
    EXPECT(!written, u"the save went through on a full disk"_s);
    EXPECT(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), error);
    EXPECT(!file.leftPending(), u"the stopped save was left to the next load"_s);
    EXPECT(contents(path) == BigOld, u"the file changed"_s);
    EXPECT(!logPending(logPath(path)), u"the log still waits"_s);
    EXPECT(temporaries(folder).isEmpty(), temporaries(folder).join(u' '));
    EXPECT(SplicedFile::recover(path, &error) && contents(path) == BigOld, u"the next load brought the failed save back"_s);

    // Killed once its log is synced, then loaded with the disk full.
    EXPECT(QFile::remove(filler), u"no filler to remove"_s);
    file = SplicedFile();
    EXPECT(file.write(path, BigOld, {}, &error), error);
    const pid_t child = ::fork();
    if (child == 0) {
        killAt = SplicedFile::Step::LogSynced;
        SplicedFile::setStepHook(killHere);
        file.write(path, grown, BeforeTail, nullptr);
        ::_exit(3);
    }
    int status = 0;
    EXPECT(::waitpid(child, &status, 0) == child && WIFSIGNALED(status), u"the save was not killed"_s);
    fillDisk();
    EXPECT(!SplicedFile::recover(path, &error), u"a log was finished on a full disk"_s);
    EXPECT(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))) && !error.contains(u"damaged"_s), error);
    EXPECT(contents(path) == BigOld, u"the file was left part-written"_s);
    EXPECT(logPending(logPath(path)), u"the log was given up"_s);
    EXPECT(QFile::remove(filler), u"no filler to remove"_s);
    EXPECT(SplicedFile::recover(path, &error), error);
    EXPECT(contents(path) == BigOld + grown, u"the save was not finished"_s);
    return {};
}

} // namespace

class TestSplicedFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps the notes under ~/.qttest, here in the run's own home.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        QVERIFY(m_root.isValid());
        m_path = m_root.filePath(u"list.plist"_s);
        QFile::remove(m_path);
        m_file = SplicedFile();
        QString error;
        QVERIFY2(m_file.write(m_path, First, {}, &error), qPrintable(error));
        QVERIFY(m_file.isCurrent());
    }

    // Stretches of the last file go between the own bytes, and the new file gives the next
    // save its stretches.
    void stretchesComeFromTheLastFile()
    {
        QString error;
        QVERIFY2(m_file.write(m_path, "<head>\n<tail>\n", {{7, 8, 9}, {7, 0, 8}}, &error), qPrintable(error));
        QCOMPARE(contents(m_path), "<head>\n<second>\n<first>\n<tail>\n");
        QVERIFY2(m_file.write(m_path, "", {{0, 16, 8}}, &error), qPrintable(error));
        QCOMPARE(contents(m_path), "<first>\n");
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Files), QStringList{u"list.plist"_s});
    }

    // A file another program changed, moved or removed is never taken from: the save is
    // refused with the reason and leaves what is there alone; a whole save goes through.
    void changedLastFileIsNeverTakenFrom_data()
    {
        QTest::addColumn<ExternalChange>("change");
        QTest::addColumn<bool>("keptThere");
        QTest::newRow("rewritten in place, times kept") << ExternalChange([](const QString &path) {
            overwrite(path, "<other>\n<thing>\n>");
            setTimesBack(path);
        }) << true;
        // At once, within a tick of the file system's clock, and as long.
        QTest::newRow("rewritten in place at once") << ExternalChange([](const QString &path) { overwrite(path, "<other>\n<thing>\n>"); }) << true;
        QTest::newRow("cut short") << ExternalChange([](const QString &path) { QVERIFY(QFile::resize(path, 3)); }) << true;
        QTest::newRow("grown") << ExternalChange([](const QString &path) { overwrite(path, "more", QIODevice::Append); }) << true;
        QTest::newRow("replaced") << ExternalChange([](const QString &path) {
            overwrite(path + u".new"_s, First);
            QVERIFY(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()) == 0);
        }) << true;
        QTest::newRow("removed") << ExternalChange([](const QString &path) { QVERIFY(QFile::remove(path)); }) << false;
    }

    void changedLastFileIsNeverTakenFrom()
    {
        QFETCH(ExternalChange, change);
        QFETCH(bool, keptThere);
        change(m_path);
        const QByteArray there = contents(m_path);
        QVERIFY(!m_file.isCurrent());
        QString error;
        QVERIFY(!m_file.write(m_path, "<new>\n", {{6, 0, 8}}, &error));
        QVERIFY2(error.contains(u"changed since it was last saved"_s), qPrintable(error));
        QCOMPARE(QFile::exists(m_path), keptThere);
        QCOMPARE(contents(m_path), there);
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Files).size(), keptThere ? 1 : 0);
        QVERIFY2(m_file.write(m_path, "<whole>\n", {}, &error), qPrintable(error));
        QCOMPARE(contents(m_path), "<whole>\n");
        QVERIFY(m_file.isCurrent());
    }

    // A reader that opened the last file reads it whole while the next one replaces it.
    void readerOfTheLastFileReadsItWhole()
    {
        QFile reader(m_path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.read(8), "<first>\n");
        QString error;
        QVERIFY2(m_file.write(m_path, "<new>\n", {{6, 0, 8}}, &error), qPrintable(error));
        QCOMPARE(reader.readAll(), "<second>\n");
        QCOMPARE(contents(m_path), "<new>\n<first>\n");
    }

    // The replaced file is let go of apart from the save: after many saves the process
    // holds no more files open than before, and each file reads as written.
    void savesLeaveNoFileOpen()
    {
        const auto openFiles = [] { return QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
        // Earlier tests' replaced files may still be closing; count only once they are.
        const auto openHere = [this] {
            qsizetype held = 0;
            const QDir fds(u"/proc/self/fd"_s);
            for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                held += QFile::symLinkTarget(fds.filePath(fd)).startsWith(m_root.path());
            return held;
        };
        QTRY_COMPARE(openHere(), 0);
        const qsizetype before = openFiles();
        QString error;
        for (int save = 0; save < 50; ++save) {
            const QByteArray own = QByteArray::number(save) + '\n';
            QVERIFY2(m_file.write(m_path, own, {{0, 0, 8}}, &error), qPrintable(error));
            QCOMPARE(contents(m_path), QByteArray("<first>\n").append(own));
        }
        QTRY_COMPARE(openFiles(), before);
        QCOMPARE(openHere(), 0);
    }

    // The new file is readable as the one it replaces was; a link is saved through.
    void permissionsAndLinksKept()
    {
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString link = m_root.filePath(u"link.plist"_s);
        QFile::remove(link);
        QVERIFY(QFile::link(m_path, link));
        QString error;
        // The change of permissions was a change from outside: a whole save.
        QVERIFY2(m_file.write(link, "<x>\n", {}, &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(m_path), "<x>\n");
        QCOMPARE(QFile::permissions(m_path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(QFile::remove(link));
    }

    // A later process takes the last file for its own, with the note on it, only while
    // the file is as written and the note whole; then stretches come from it again.
    void noteTakenOnlyForTheFileAsWritten_data()
    {
        QTest::addColumn<ExternalChange>("meanwhile");
        QTest::addColumn<bool>("taken");
        const auto notes = [](const std::function<void(QFile &)> &damage) {
            return ExternalChange([damage](const QString &path) {
                QFile note(notePath(path));
                QVERIFY(note.open(QIODevice::ReadWrite));
                damage(note);
            });
        };
        QTest::newRow("as written") << ExternalChange([](const QString &) {}) << true;
        QTest::newRow("file changed") << ExternalChange([](const QString &path) { overwrite(path, "<other>\n", QIODevice::Append); }) << false;
        QTest::newRow("times set back") << ExternalChange([](const QString &path) { setTimesBack(path); }) << false;
        QTest::newRow("rewritten in place at once") << ExternalChange([](const QString &path) { overwrite(path, "<other>\n<thing>\n>"); }) << false;
        QTest::newRow("replaced alike") << ExternalChange([](const QString &path) {
            overwrite(path + u".new"_s, First);
            QVERIFY(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()) == 0);
        }) << false;
        QTest::newRow("note cut short") << notes([](QFile &note) { QVERIFY(note.resize(note.size() - 1)); }) << false;
        QTest::newRow("note grown") << notes([](QFile &note) {
            QVERIFY(note.seek(note.size()));
            QCOMPARE(note.write("?"), 1);
        }) << false;
        QTest::newRow("note emptied") << notes([](QFile &note) { QVERIFY(note.resize(0)); }) << false;
        QTest::newRow("note damaged") << notes([](QFile &note) {
            QVERIFY(note.seek(note.size() - 3));
            QCOMPARE(note.write("?"), 1);
        }) << false;
        QTest::newRow("note length grown") << notes([](QFile &note) {
            // The path's length, in the header after the magic and the stamp.
            QVERIFY(note.seek(40));
            QCOMPARE(note.write(QByteArray(8, '\xff')), 8);
        }) << false;
        // Whoever could put these there could choose what the next save copies.
        QTest::newRow("note readable by others") << ExternalChange([](const QString &path) {
            QCOMPARE(::chmod(QFile::encodeName(notePath(path)).constData(), 0644), 0);
        }) << false;
        QTest::newRow("note a link to one whole") << ExternalChange([](const QString &path) {
            const QByteArray note = QFile::encodeName(notePath(path));
            const QByteArray elsewhere = note + ".whole";
            ::unlink(elsewhere.constData());
            QCOMPARE(::rename(note.constData(), elsewhere.constData()), 0);
            QCOMPARE(::symlink(elsewhere.constData(), note.constData()), 0);
        }) << false;
    }

    void noteTakenOnlyForTheFileAsWritten()
    {
        QFETCH(ExternalChange, meanwhile);
        QFETCH(bool, taken);
        QFile::remove(notePath(m_path));
        m_file.remember("what was written");
        SplicedFile::settleNotes();
        // It names the file, so only its owner reads it.
        struct stat kept
        {
        };
        QCOMPARE(::stat(QFile::encodeName(notePath(m_path)).constData(), &kept), 0);
        QCOMPARE(kept.st_mode & 0777, 0600u);
        meanwhile(m_path);
        SplicedFile later;
        const std::optional<QByteArray> note = later.recall(m_path);
        QCOMPARE(note.has_value(), taken);
        QCOMPARE(later.isCurrent(), taken);
        if (taken) {
            QCOMPARE(*note, "what was written");
            QString error;
            QVERIFY2(later.write(m_path, "<new>\n", {{6, 0, 8}}, &error), qPrintable(error));
            QCOMPARE(contents(m_path), "<new>\n<first>\n");
        }
        // A note kept on one file is not taken for another alike.
        const QString copy = m_root.filePath(u"copy.plist"_s);
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_path, copy));
        QVERIFY(!SplicedFile().recall(copy));
        QVERIFY(QFile::remove(copy));
    }

    // The notes' folder is the owner's alone, made so or left open by an earlier version,
    // and made again when it has gone since; one that is a link is not made private
    // through it, and no note goes there. The folder above it is held to the same. Each
    // row in a home of its own, as each process sets the folders up once.
    void noteFolderIsPrivate_data()
    {
        QTest::addColumn<bool>("above");
        QTest::addColumn<ExternalChange>("before");
        QTest::addColumn<bool>("kept");
        const ExternalChange leftOpen([](const QString &folder) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        });
        const ExternalChange link([](const QString &folder) {
            const QString elsewhere = QFileInfo(folder).path() + u"/elsewhere"_s;
            QVERIFY(QDir().mkpath(elsewhere));
            QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(folder).constData()), 0);
        });
        QTest::newRow("none yet") << false << ExternalChange([](const QString &) {}) << true;
        QTest::newRow("left open") << false << leftOpen << true;
        QTest::newRow("gone since its first note") << false << ExternalChange([this](const QString &folder) {
            m_file.remember("an earlier note");
            SplicedFile::settleNotes();
            QVERIFY(QDir(folder).removeRecursively());
        }) << true;
        QTest::newRow("a link") << false << link << false;
        QTest::newRow("the one above left open") << true << leftOpen << true;
        QTest::newRow("the one above a link") << true << link << false;
    }

    void noteFolderIsPrivate()
    {
        QFETCH(bool, above);
        QFETCH(ExternalChange, before);
        QFETCH(bool, kept);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto homeBack = qScopeGuard([this] { qputenv("HOME", QFile::encodeName(m_home.path())); });
        const QString folder = QFileInfo(notePath(m_path)).path();
        const QString changed = above ? QFileInfo(folder).path() : folder;
        QVERIFY(QDir().mkpath(QFileInfo(changed).path()));
        before(changed);
        m_file.remember("what was written");
        SplicedFile::settleNotes();
        struct stat info
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(changed).constData(), &info), 0);
        QCOMPARE(S_ISLNK(info.st_mode), !kept);
        QCOMPARE(::stat(QFile::encodeName(changed).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, kept ? 0700u : 0755u);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), kept ? 1 : 0);
        const std::optional<QByteArray> note = SplicedFile().recall(m_path);
        QCOMPARE(note.has_value(), kept);
        if (kept) {
            QCOMPARE(*note, "what was written");
            QCOMPARE(::stat(QFile::encodeName(notePath(m_path)).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0600u);
        }
    }

    // A file gone for good takes its note with it, and no later file there is taken for it.
    // A temporary left by a crash is written over, owner-only, or goes with the note.
    void droppedNoteIsGone()
    {
        const QString temporary = notePath(m_path) + u".new"_s;
        overwrite(temporary, "left by a crash");
        QCOMPARE(::chmod(QFile::encodeName(temporary).constData(), 0644), 0);
        m_file.remember("what was written");
        SplicedFile::settleNotes();
        QVERIFY(!QFile::exists(temporary));
        QCOMPARE(SplicedFile().recall(m_path).value_or(QByteArray()), "what was written");
        overwrite(temporary, "left by a crash");
        overwrite(logPath(m_path), "a log left by a crash");
        SplicedFile::dropNote(m_path);
        QVERIFY(!QFile::exists(notePath(m_path)));
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(!QFile::exists(logPath(m_path)));
        QVERIFY(!SplicedFile().recall(m_path));
        // Nor does a note still waiting to be written come back after.
        m_file.remember("a later note");
        SplicedFile::dropNote(m_path);
        SplicedFile::settleNotes();
        QVERIFY(!QFile::exists(notePath(m_path)));
    }

    // A folder in the file's place: the file system's reason, no stray file, and the next
    // save is whole.
    void refusalNamesTheReason()
    {
        const QString folder = m_root.filePath(u"folder.plist"_s);
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY(!m_file.write(folder, "<x>\n", {{4, 0, 8}}, &error));
        QVERIFY2(error.startsWith(u"cannot write "_s + folder + u": "_s), qPrintable(error));
        QVERIFY(!m_file.isCurrent());
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Files), QStringList{u"list.plist"_s});
        QVERIFY(QDir(folder).removeRecursively());
    }

    // Stretches that lie where they lay keep the file and write only what is between
    // them, the end growing or shrinking; one that moved makes a new file.
    void inPlaceOnlyWhereStretchesStay_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<std::vector<SplicedFile::Stretch>>("stretches");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("pieces between") << NewOwn << Kept << New << true;
        QTest::newRow("end grows") << QByteArray("<one>\n<three>\n<four>\n") << Kept << QByteArray("<one>\n<two>\n<three>\n<four>\n") << true;
        QTest::newRow("end shrinks") << QByteArray("<one>\n<3>\n") << Kept << QByteArray("<one>\n<two>\n<3>\n") << true;
        QTest::newRow("stretch moved") << QByteArray("<one>!\n<three>\n") << std::vector<SplicedFile::Stretch>{{7, 6, 6}}
                                       << QByteArray("<one>!\n<two>\n<three>\n") << false;
        QTest::newRow("stretches swapped") << QByteArray() << std::vector<SplicedFile::Stretch>{{0, 6, 6}, {0, 0, 6}} << QByteArray("<two>\n<one>\n") << false;
    }

    void inPlaceOnlyWhereStretchesStay()
    {
        writeOld();
        QFETCH(QByteArray, own);
        QFETCH(std::vector<SplicedFile::Stretch>, stretches);
        QFETCH(QByteArray, expected);
        QFETCH(bool, inPlace);
        const quint64 before = inode(m_path);
        QString error;
        QVERIFY2(m_file.write(m_path, own, stretches, &error), qPrintable(error));
        QCOMPARE(contents(m_path), expected);
        QCOMPARE(m_file.wroteInPlace(), inPlace);
        QCOMPARE(inode(m_path) == before, inPlace);
        QVERIFY(m_file.isCurrent());
        QVERIFY(!logPending(logPath(m_path)));
        // The next save takes from the file as it now is.
        QVERIFY2(m_file.write(m_path, "<x>\n", {{4, 0, 6}}, &error), qPrintable(error));
        QCOMPARE(contents(m_path), "<x>\n" + expected.left(6));
    }

    // While a backup copies the files, saves write new files whole.
    void pausedSavesGoWhole()
    {
        writeOld();
        QString error;
        {
            const SplicedFile::InPlacePause pause;
            const quint64 before = inode(m_path);
            QVERIFY2(m_file.write(m_path, NewOwn, Kept, &error), qPrintable(error));
            QVERIFY(!m_file.wroteInPlace());
            QVERIFY(inode(m_path) != before);
            QCOMPARE(contents(m_path), New);
        }
        QVERIFY2(m_file.write(m_path, "<one>\n<three>\n", Kept, &error), qPrintable(error));
        QVERIFY(m_file.wroteInPlace());
        QCOMPARE(contents(m_path), Old);
    }

    // A process killed at each point of a save in place: the next reader, after recover(),
    // finds the whole old file or the whole new one, and once the log is synced the new.
    void killedSaveLeavesOldOrNew_data()
    {
        QTest::addColumn<SplicedFile::Step>("step");
        QTest::addColumn<bool>("mustBeNew");
        QTest::newRow("log written") << SplicedFile::Step::LogWritten << false;
        QTest::newRow("log synced") << SplicedFile::Step::LogSynced << true;
        QTest::newRow("first piece written") << SplicedFile::Step::PieceWritten << true;
        QTest::newRow("file synced") << SplicedFile::Step::FileSynced << true;
        QTest::newRow("log marked done") << SplicedFile::Step::Done << true;
    }

    void killedSaveLeavesOldOrNew()
    {
        QFETCH(SplicedFile::Step, step);
        QFETCH(bool, mustBeNew);
        killedSave(step);
        if (step == SplicedFile::Step::PieceWritten)
            QCOMPARE(contents(m_path), "<ONE>\n<two>\n<three>\n");
        QString error;
        QVERIFY2(SplicedFile::recover(m_path, &error), qPrintable(error));
        const QByteArray after = contents(m_path);
        QVERIFY2(after == New || (!mustBeNew && after == Old), after.constData());
        QVERIFY(!logPending(logPath(m_path)));
        // Applied once only: a later change is never undone by the log.
        overwrite(m_path, "<later>\n");
        QVERIFY(SplicedFile::recover(m_path, &error));
        QCOMPARE(contents(m_path), "<later>\n");
    }

    // A log that is not whole, or not for the file as it is, is never applied, and is
    // marked done; a whole one for the file is.
    void onlyAWholeLogForTheFileIsApplied_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("whole") << Damage([](const QString &, const QString &) {}) << New;
        QTest::newRow("bad sum") << Damage([](const QString &, const QString &log) {
            QByteArray bytes = contents(log);
            bytes[bytes.size() - 2] = char(bytes[bytes.size() - 2] ^ 1);
            overwrite(log, bytes);
        }) << Old;
        QTest::newRow("cut short") << Damage([](const QString &, const QString &log) { QVERIFY(QFile::resize(log, QFileInfo(log).size() - 3)); }) << Old;
        QTest::newRow("header torn") << Damage([](const QString &, const QString &log) { QVERIFY(QFile::resize(log, 20)); }) << Old;
        QTest::newRow("file replaced since") << Damage([](const QString &path, const QString &) {
            overwrite(path + u".new"_s, Old);
            QVERIFY(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()) == 0);
        }) << Old;
        QTest::newRow("file cut by another program") << Damage([](const QString &path, const QString &) { QVERIFY(QFile::resize(path, 5)); }) << Old.left(5);
        QTest::newRow("log of another file") << Damage([](const QString &path, const QString &log) {
            const QString other = path + u".other"_s;
            overwrite(other, Old);
            QVERIFY(QFile::remove(logPath(other)) || !QFile::exists(logPath(other)));
            QVERIFY(QFile::copy(log, logPath(other)));
            QVERIFY(QFile::remove(log));
            QVERIFY(SplicedFile::recover(other));
            QCOMPARE(contents(other), Old);
            QVERIFY(!logPending(logPath(other)));
        }) << Old;
    }

    void onlyAWholeLogForTheFileIsApplied()
    {
        QFETCH(Damage, damage);
        QFETCH(QByteArray, expected);
        // Stopped once the log is synced, before the file is touched.
        killedSave(SplicedFile::Step::LogSynced);
        QCOMPARE(contents(m_path), Old);
        const QString log = logPath(m_path);
        QVERIFY(logPending(log));
        damage(m_path, log);
        QString error;
        QVERIFY2(SplicedFile::recover(m_path, &error), qPrintable(error));
        QCOMPARE(contents(m_path), expected);
        QVERIFY(!logPending(log));
    }

    // The log goes where the folder goes: a folder renamed between the crash and the load
    // is finished, and an emptied cache changes nothing. A copy of the folder holds other
    // files, which its copied log never touches, and the original still finishes.
    void logTravelsWithItsFolder_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("folder renamed") << u"renamed"_s << New;
        QTest::newRow("cache emptied") << u"cache"_s << New;
        QTest::newRow("folder copied") << u"copied"_s << Old;
    }

    void logTravelsWithItsFolder()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, expected);
        const QString folder = m_root.filePath(u"data"_s);
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        m_path = QDir(folder).filePath(u"list.plist"_s);
        m_file = SplicedFile();
        killedSave(SplicedFile::Step::LogSynced);
        QVERIFY(logPending(logPath(m_path)));
        QString path = m_path;
        if (change == u"renamed"_s) {
            path = m_root.filePath(u"moved/list.plist"_s);
            QVERIFY(QDir(QFileInfo(path).path()).removeRecursively());
            QVERIFY(QDir().rename(folder, QFileInfo(path).path()));
        } else if (change == u"cache"_s) {
            QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively());
        } else {
            path = m_root.filePath(u"copy/list.plist"_s);
            QVERIFY(QDir(QFileInfo(path).path()).removeRecursively());
            QCOMPARE(QProcess::execute(u"cp"_s, {u"-a"_s, folder, QFileInfo(path).path()}), 0);
        }
        QString error;
        QVERIFY2(SplicedFile::recover(path, &error), qPrintable(error));
        QCOMPARE(contents(path), expected);
        QVERIFY(!logPending(logPath(path)));
        if (path != m_path && QFileInfo::exists(m_path)) {
            QVERIFY2(SplicedFile::recover(m_path, &error), qPrintable(error));
            QCOMPARE(contents(m_path), New);
        }
    }

    // No one else may write the log, which chooses bytes of the file.
    void sharedLogIsRefused()
    {
        killedSave(SplicedFile::Step::LogSynced);
        const QString log = logPath(m_path);
        QVERIFY(QFile::setPermissions(log, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther));
        QVERIFY(SplicedFile::recover(m_path));
        QCOMPARE(contents(m_path), Old);
        QVERIFY(QFile::setPermissions(log, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(SplicedFile::recover(m_path));
        QCOMPARE(contents(m_path), New);
    }

    // A whole save killed before its file replaces the last leaves nothing behind once
    // swept: unnamed, its file goes with the process; named, no save holds it any more.
    void killedWholeSaveLeavesNothing_data()
    {
        QTest::addColumn<SplicedFile::Step>("step");
        QTest::addColumn<int>("leftBehind");
        QTest::newRow("written") << SplicedFile::Step::WholeWritten << 0;
        QTest::newRow("named") << SplicedFile::Step::WholeNamed << 1;
    }

    void killedWholeSaveLeavesNothing()
    {
        QFETCH(SplicedFile::Step, step);
        QFETCH(int, leftBehind);
        writeOld();
        killedWrite(step, New, {});
        QCOMPARE(contents(m_path), Old);
        const QStringList left = temporaries(m_root.path());
        QCOMPARE(left.size(), leftBehind);
        for (const QString &name : left) {
            QVERIFY2(name.startsWith(u'.'), qPrintable(name));
            QVERIFY(SplicedFile::removeLeftover(m_root.filePath(name)));
        }
        QVERIFY(temporaries(m_root.path()).isEmpty());
        QVERIFY(!SplicedFile::removeLeftover(m_path));
    }

    // A save under way is never taken for a leftover.
    void saveUnderWayIsNotSwept()
    {
        writeOld();
        sweptFolder = m_root.path();
        temporariesSeen = 0;
        liveOneSwept = false;
        SplicedFile::setStepHook(sweepHere);
        const auto unhook = qScopeGuard([] { SplicedFile::setStepHook(nullptr); });
        QString error;
        QVERIFY2(m_file.write(m_path, New, {}, &error), qPrintable(error));
        QCOMPARE(temporariesSeen, 1);
        QVERIFY(!liveOneSwept);
        QCOMPARE(contents(m_path), New);
        QVERIFY(temporaries(m_root.path()).isEmpty());
    }

    // A save in place that the file size limit stops before it changes the file withdraws
    // its log: the file stays as it was, also after a load. Stopped among its pieces, it
    // says so and the next load finishes it, unless a whole save replaced the file since,
    // which withdraws the log at once.
    void stoppedSaveInPlace_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<Stretches>("stretches");
        QTest::addColumn<bool>("touched");
        QTest::addColumn<bool>("savedWholeAfter");
        QTest::newRow("log beyond the limit") << 64 << TwoPieces << AroundTwoPieces << false << false;
        QTest::newRow("growth beyond the limit") << 5000 << Tail << BeforeTail << false << false;
        QTest::newRow("limit among the pieces") << 1024 << TwoPieces << AroundTwoPieces << true << false;
        QTest::newRow("limit among the pieces, then a whole save") << 1024 << TwoPieces << AroundTwoPieces << true << true;
    }

    void stoppedSaveInPlace()
    {
        QFETCH(int, limit);
        QFETCH(QByteArray, own);
        QFETCH(Stretches, stretches);
        QFETCH(bool, touched);
        QFETCH(bool, savedWholeAfter);
        QString error;
        QVERIFY2(m_file.write(m_path, BigOld, {}, &error), qPrintable(error));
        bool written = true;
        {
            const DiskCutsShort cut{rlim_t(limit)};
            written = m_file.write(m_path, own, stretches, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
        QCOMPARE(m_file.leftPending(), touched);
        QCOMPARE(logPending(logPath(m_path)), touched);
        QVERIFY(temporaries(m_root.path()).isEmpty());
        if (!touched) {
            QCOMPARE(contents(m_path), BigOld);
            QVERIFY2(SplicedFile::recover(m_path, &error), qPrintable(error));
            QCOMPARE(contents(m_path), BigOld);
            return;
        }
        QVERIFY2(error.contains(u"the next load finishes it"_s), qPrintable(error));
        QByteArray expected = BigWithTwoPieces;
        if (savedWholeAfter) {
            expected = "<other>\n";
            QVERIFY2(m_file.write(m_path, expected, {}, &error), qPrintable(error));
            QVERIFY(!m_file.leftPending());
            QVERIFY(!logPending(logPath(m_path)));
        }
        QVERIFY2(SplicedFile::recover(m_path, &error), qPrintable(error));
        QCOMPARE(contents(m_path), expected);
        QVERIFY(!logPending(logPath(m_path)));
    }

    void fullDiskStopsASaveInPlaceCleanly()
    {
        const QString folder = m_root.filePath(u"small"_s);
        QVERIFY(QDir().mkpath(folder));
        const SmallDiskRun run = onSmallDisk(folder, "512k", fullDiskDuringASaveInPlace);
        if (run.status == 77)
            QSKIP("no user namespace with a file system of its own can be made here");
        QVERIFY2(run.status == 0, qPrintable(run.failures));
    }

private:
    // The old file of the saves in place, written whole.
    void writeOld()
    {
        QString error;
        QVERIFY2(m_file.write(m_path, Old, {}, &error), qPrintable(error));
        QVERIFY(!m_file.wroteInPlace());
    }

    // Saves New in place in a child process that is killed at the step.
    void killedSave(SplicedFile::Step step)
    {
        writeOld();
        killedWrite(step, NewOwn, Kept);
    }

    // Saves in a child process that is killed at the step.
    void killedWrite(SplicedFile::Step step, const QByteArray &own, const Stretches &stretches)
    {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            killAt = step;
            SplicedFile::setStepHook(killHere);
            m_file.write(m_path, own, stretches, nullptr);
            ::_exit(3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the save never reached the step");
    }

    QTemporaryDir m_home;
    QTemporaryDir m_root;
    QString m_path;
    SplicedFile m_file;
};

QTEST_GUILESS_MAIN(TestSplicedFile)
#include "tst_splicedfile.moc"
