/*
 * Writes JUVMDItem property lists into the user's cache folder, reads them back and deletes them,
 * and checks how their folder is handed to the desktop search. Writing takes a map whose
 * uniqueIdentifier becomes the file name, and deleting takes the same identifier. The tests share
 * the folder under rootSavePath, so what one leaves there has to be gone before the next. The
 * search tests remember the request in a Defaults file of their own.
 */
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/projects/JUVMDItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
const QString Identifier = u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s;
}

class TestJUVMDItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test and each data row, also when one fails, so the file counts
    // below start from zero.
    void cleanup() { QDir(JUVMDItem::rootSavePath()).removeRecursively(); }

    void folderIsInTheCache()
    {
        QCOMPARE(JUVMDItem::pathExtension(), u"juvomditem"_s);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QCOMPARE(JUVMDItem::rootSavePath(), cache + u"/Metadata"_s);
        QCOMPARE(JUVMDItem::savePath(), cache + u"/Metadata/Juvo"_s);
        // Nothing has been written here, so savePath itself must have made the folder.
        QVERIFY(QFileInfo(JUVMDItem::savePath()).isDir());
    }

    void writesReplacesAndDeletes()
    {
        const QVariantMap info{
            {u"uniqueIdentifier"_s, Identifier},
            {u"projectId"_s, Identifier},
            {u"name"_s, u"Website"_s},
            {u"keywords"_s, QVariantList{u"Design"_s, u"Build"_s}},
            {u"itemDescription"_s, u"Juvo Project"_s},
            {u"dueDate"_s, QDateTime(QDate(2009, 4, 1), QTime(9, 0), Qt::UTC)},
        };
        QVERIFY(JUVMDItem::writeToDiskWithInfo(info));
        const QString path = JUVMDItem::savePath() + u'/' + Identifier + u".juvomditem"_s;
        // value_or turns an unreadable file into an empty map, which fails the comparison instead
        // of reading a value that isn't there.
        QCOMPARE(PropertyList::readFile(path).value_or(QVariant()).toMap(), info);

        QVariantMap renamed = info;
        renamed.insert(u"name"_s, u"Web shop"_s);
        QVERIFY(JUVMDItem::writeToDiskWithInfo(renamed));
        QCOMPARE(PropertyList::readFile(path).value_or(QVariant()).toMap(), renamed);
        // Counting hidden files too shows that replacing leaves no temporary file behind.
        QCOMPARE(QDir(JUVMDItem::savePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        JUVMDItem::deleteItemFromDiskWithId(Identifier);
        QVERIFY(!QFile::exists(path));
        // Deleting again (or a file never written) goes through.
        JUVMDItem::deleteItemFromDiskWithId(Identifier);
    }

    void refusesIdentifiersThatAreNoFileNames_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("path") << u"../../escape"_s;
        QTest::newRow("missing") << QString();
        // This would do as a file name, so the rule is stricter than refusing path separators: the
        // text must have the form of an identifier.
        QTest::newRow("not an identifier") << u"Project One"_s;
    }

    void refusesIdentifiersThatAreNoFileNames()
    {
        QFETCH(QString, identifier);
        // The announced warning must appear, or the test fails; the pattern repeats the message's
        // spelling letter for letter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"coudn't write JUVMDItem with info=.*"_s));
        QVERIFY(!JUVMDItem::writeToDiskWithInfo({{u"uniqueIdentifier"_s, identifier}, {u"name"_s, u"x"_s}}));
        QCOMPARE(QDir(JUVMDItem::savePath()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    void failedWriteIsLogged()
    {
        // A file where the folder should be.
        QVERIFY(QDir().mkpath(QFileInfo(JUVMDItem::rootSavePath()).path()));
        // Opening works because cleanup has removed the folder of this name. With a plain file in
        // its place, the save folder can't be made.
        QFile blocker(JUVMDItem::rootSavePath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"coudn't write JUVMDItem with info=.*"_s));
        QVERIFY(!JUVMDItem::writeToDiskWithInfo({{u"uniqueIdentifier"_s, Identifier}}));
        QVERIFY(blocker.remove());
    }

    // With the desktop search's own tool: the folder lands in its list (baloofilerc in
    // the private XDG_CONFIG_HOME), once; a user who takes it out is not overridden.
    void addsTheFolderToTheDesktopSearchOnce()
    {
        if (QStandardPaths::findExecutable(u"balooctl"_s).isEmpty())
            QSKIP("balooctl is not installed (scripts/setup.sh installs it)");
        QTemporaryDir dir;
        // A defaults file of its own keeps an earlier run from turning the first call into
        // AlreadyAsked.
        Defaults defaults(dir.filePath(u"defaults.plist"_s));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/baloofilerc"_s;
        QFile::remove(config);

        QCOMPARE(JUVMDItem::addSaveFolderToDesktopSearch(defaults), JUVMDItem::SearchFolder::Asked);
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The tool writes a folder under the home folder relative to $HOME.
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY2(written.contains(QString(JUVMDItem::savePath()).replace(QDir::homePath(), u"$HOME"_s) + u'/'), qPrintable(written));
        file.close();

        // With the whole file gone, another request to the tool would show as a new one.
        QVERIFY(QFile::remove(config));
        QCOMPARE(JUVMDItem::addSaveFolderToDesktopSearch(defaults), JUVMDItem::SearchFolder::AlreadyAsked);
        QVERIFY(!QFile::exists(config));
        // Remembered in the stored defaults, not only in this instance.
        Defaults reread(dir.filePath(u"defaults.plist"_s));
        QCOMPARE(JUVMDItem::addSaveFolderToDesktopSearch(reread), JUVMDItem::SearchFolder::AlreadyAsked);
    }

    // Without the tool nothing is remembered, so that the next start asks again.
    void withoutTheDesktopSearchAsksAgainLater()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(u"defaults.plist"_s));
        const QByteArray path = qgetenv("PATH");
        // The search path now names a folder without the tool. It is put back before the checks,
        // because a failed QCOMPARE returns at once and would leave the rest of the process with
        // the wrong PATH.
        qputenv("PATH", QFile::encodeName(dir.path()));
        const JUVMDItem::SearchFolder result = JUVMDItem::addSaveFolderToDesktopSearch(defaults);
        qputenv("PATH", path);
        QCOMPARE(result, JUVMDItem::SearchFolder::NoIndexer);
        QVERIFY(!defaults.hasStoredValue(u"addedJUVMDItemFolderToDesktopSearch"_s));
    }
};

QTEST_GUILESS_MAIN(TestJUVMDItem)
#include "tst_juvmditem.moc"
