#include "foundation/io/SplicedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using ExternalChange = std::function<void(const QString &path)>;
Q_DECLARE_METATYPE(ExternalChange)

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

} // namespace

class TestSplicedFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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

    // A folder in the file's place: the file system's reason, no stray file, and the next
    // save is whole.
    // A file read rather than written gives stretches once taken, but only when the one
    // deciding saw its bytes as they are and said yes, and only while it stays so.
    void adoptedFileGivesStretches_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<ExternalChange>("meanwhile");
        QTest::addColumn<bool>("adopted");
        QTest::addColumn<bool>("current");
        const ExternalChange nothing = [](const QString &) {};
        QTest::newRow("kept") << true << nothing << true << true;
        QTest::newRow("declined") << false << nothing << false << false;
        QTest::newRow("changed while compared") << true << ExternalChange([](const QString &path) { overwrite(path, "<other>\n", QIODevice::Append); }) << false
                                                << false;
        // The same bytes, but in another file.
        QTest::newRow("replaced while compared") << true << ExternalChange([](const QString &path) {
            overwrite(path + u".new"_s, First);
            QVERIFY(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()) == 0);
        }) << false << false;
    }

    void adoptedFileGivesStretches()
    {
        QFETCH(bool, keep);
        QFETCH(ExternalChange, meanwhile);
        QFETCH(bool, adopted);
        QFETCH(bool, current);
        SplicedFile file;
        QByteArray seen;
        QCOMPARE(file.adopt(m_path,
                            [&](QByteArrayView bytes, const std::function<void(qsizetype)> &) {
                                seen = bytes.toByteArray();
                                meanwhile(m_path);
                                return keep;
                            }),
                 adopted);
        QCOMPARE(seen, First);
        QCOMPARE(file.isCurrent(), current);
        const QByteArray before = contents(m_path);
        QString error;
        QCOMPARE(file.write(m_path, "<new>\n", {{6, 0, 8}}, &error), current);
        QCOMPARE(contents(m_path), current ? QByteArray("<new>\n<first>\n") : before);
    }

    void nothingToAdopt_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("missing") << QByteArray("missing.plist");
        QTest::newRow("empty") << QByteArray("empty.plist");
        QTest::newRow("folder") << QByteArray("folder");
    }

    void nothingToAdopt()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir root;
        overwrite(root.filePath(u"empty.plist"_s), {});
        QVERIFY(QDir().mkpath(root.filePath(u"folder"_s)));
        SplicedFile file;
        bool asked = false;
        QVERIFY(!file.adopt(root.filePath(QString::fromLatin1(name)), [&](QByteArrayView, const std::function<void(qsizetype)> &) { return asked = true; }));
        QVERIFY(!asked);
        QVERIFY(!file.isCurrent());
    }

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

private:
    QTemporaryDir m_root;
    QString m_path;
    SplicedFile m_file;
};

QTEST_GUILESS_MAIN(TestSplicedFile)
#include "tst_splicedfile.moc"
