/*
 * Checks how paths are compared by the file they reach rather than by their spelling, and how
 * saving behaves when the disk takes only part of the bytes. One small tree of folders and links
 * is built before the first test, and the path tests only read it. Qt Test runs each slot once per
 * row of the table filled by the slot of the same name ending in _data. The save test takes the
 * save itself as a column, so a single body covers both ways of writing, each row in a temporary
 * folder of its own.
 */
#include "foundation/io/FileIdentity.h"
#include "foundation/richtext/RichTextPackage.h"
#include "tests/DiskCutsShort.h"
#include "tests/FilesBelow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Writes the content into the folder the way a user's data is saved; false when refused.
using Save = std::function<bool(const QString &folder, const QByteArray &content, QString *error)>;
// QTest::addColumn and QFETCH carry values through the meta-type system, so a function type needs
// this before it can be a column.
Q_DECLARE_METATYPE(Save)

class TestFileIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void equivalent_data();
    void equivalent();
    void ancestor_data();
    void ancestor();
    void missingPathsAndRoot();
    void aWriteTheDiskCutsShortKeepsTheOldFile_data();
    void aWriteTheDiskCutsShortKeepsTheOldFile();

private:
    // An empty relative path gives the root itself.
    QString path(const QString &relative) const { return relative.isEmpty() ? m_root.path() : m_root.filePath(relative); }

    QTemporaryDir m_root;
};

// root/a/Documents/x.txt, root/b, root/link -> a, root/hard.txt hard-linked to x.txt
void TestFileIdentity::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(u"a/Documents"_s));
    QVERIFY(QDir(m_root.path()).mkpath(u"b"_s));
    // The file stays empty, since only its identity matters, but it must exist before a hard link
    // to it can be made.
    QFile file(path(u"a/Documents/x.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(path(u"a"_s), path(u"link"_s)));
    // QFile::link makes symbolic links on Unix, so the hard link needs the POSIX call.
    QVERIFY(::link(QFile::encodeName(path(u"a/Documents/x.txt"_s)).constData(), QFile::encodeName(path(u"hard.txt"_s)).constData()) == 0);
}

void TestFileIdentity::equivalent_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("itself") << u"a"_s << u"a"_s << true;
    QTest::newRow("dot segments") << u"a"_s << u"b/../a/."_s << true;
    QTest::newRow("symbolic link") << u"link"_s << u"a"_s << true;
    QTest::newRow("hard link") << u"hard.txt"_s << u"a/Documents/x.txt"_s << true;
    QTest::newRow("siblings") << u"a"_s << u"b"_s << false;
}

void TestFileIdentity::equivalent()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);

    QString error;
    QCOMPARE(zyrfIsPathEquivalentToPath(path(first), path(second), &error), same);
    // Two different files are an ordinary answer, so the error stays empty in the false row too.
    QCOMPARE(error, QString());
}

void TestFileIdentity::ancestor_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("ancestor");

    QTest::newRow("parent of a file") << u"a"_s << u"a/Documents/x.txt"_s << true;
    QTest::newRow("itself") << u"a/Documents"_s << u"a/Documents"_s << true;
    QTest::newRow("trailing slash") << u"a"_s << u"a/Documents/"_s << true;
    QTest::newRow("through a link") << u"link"_s << u"a/Documents"_s << true;
    // Neither none nor y.txt exists, yet a still counts as the ancestor.
    QTest::newRow("missing file inside") << u"a"_s << u"a/Documents/none/y.txt"_s << true;
    QTest::newRow("child is no ancestor") << u"a/Documents"_s << u"a"_s << false;
    QTest::newRow("sibling") << u"b"_s << u"a/Documents/x.txt"_s << false;
}

void TestFileIdentity::ancestor()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, ancestor);

    QCOMPARE(zyrfIsPathAncestorOfPath(path(first), path(second)), ancestor);
}

void TestFileIdentity::missingPathsAndRoot()
{
    QString error;
    QVERIFY(!zyrfIsPathEquivalentToPath(path(u"a"_s), path(u"missing"_s), &error));
    QVERIFY(error.contains(path(u"missing"_s)));

    // Cleared so that the next check cannot pass on the message left by the first call.
    error.clear();
    QVERIFY(!zyrfIsPathEquivalentToPath(path(u"missing"_s), path(u"a"_s), &error));
    QVERIFY(error.contains(path(u"missing"_s)));

    // The file system root counts as no ancestor, not even of itself, although other folders are
    // their own.
    QVERIFY(!zyrfIsPathAncestorOfPath(u"/"_s, path(u"a"_s)));
    QVERIFY(!zyrfIsPathAncestorOfPath(u"/"_s, u"/"_s));
    QVERIFY(!zyrfIsPathAncestorOfPath(path(u"a"_s), QString()));
}

void TestFileIdentity::aWriteTheDiskCutsShortKeepsTheOldFile_data()
{
    QTest::addColumn<Save>("save");
    // Address book cards and calendar items.
    QTest::newRow("a file saved atomically") << Save([](const QString &folder, const QByteArray &content, QString *error) {
        return saveFileAtomically(QDir(folder).filePath(u"card.vcf"_s), content, error);
    });
    // Templates and the documents made from them.
    QTest::newRow("a rich text package") << Save([](const QString &folder, const QByteArray &content, QString *error) {
        // The content is wrapped as an RTF document: "old" becomes {\rtf1\ansi old}.
        return RichTextPackage::write(QDir(folder).filePath(u"Text.rtfd"_s), "{\\rtf1\\ansi " + content + "}", error);
    });
}

// A disk that takes only part of the bytes (full, or over a size limit, as here) fails the
// save and leaves the old file whole, with nothing beside it.
void TestFileIdentity::aWriteTheDiskCutsShortKeepsTheOldFile()
{
    QFETCH(Save, save);
    QTemporaryDir folder;
    QString error;
    QVERIFY2(save(folder.path(), "old", &error), qPrintable(error));
    const QMap<QString, QByteArray> before = filesBelow(folder.path());
    // Exactly one file proves that the first save left nothing beside it, so the snapshot is a
    // fair base for the last comparison.
    QCOMPARE(before.size(), 1);

    bool saved = true;
    {
        // The 8192 bytes of the second save cannot fit in 1024. The block keeps the limit to that
        // one save.
        const DiskCutsShort full(1024);
        saved = save(folder.path(), QByteArray(8192, 'x'), &error);
    }
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    // Comparing the whole map catches changed content as well as a stray or missing file.
    QCOMPARE(filesBelow(folder.path()), before);
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
