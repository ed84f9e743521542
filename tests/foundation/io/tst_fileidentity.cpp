#include "foundation/io/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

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

private:
    QString path(const QString &relative) const { return relative.isEmpty() ? m_root.path() : m_root.filePath(relative); }

    QTemporaryDir m_root;
};

// root/a/Documents/x.txt, root/b, root/link -> a, root/hard.txt hard-linked to x.txt
void TestFileIdentity::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(u"a/Documents"_s));
    QVERIFY(QDir(m_root.path()).mkpath(u"b"_s));
    QFile file(path(u"a/Documents/x.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(path(u"a"_s), path(u"link"_s)));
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

    error.clear();
    QVERIFY(!zyrfIsPathEquivalentToPath(path(u"missing"_s), path(u"a"_s), &error));
    QVERIFY(error.contains(path(u"missing"_s)));

    QVERIFY(!zyrfIsPathAncestorOfPath(u"/"_s, path(u"a"_s)));
    QVERIFY(!zyrfIsPathAncestorOfPath(u"/"_s, u"/"_s));
    QVERIFY(!zyrfIsPathAncestorOfPath(path(u"a"_s), QString()));
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
