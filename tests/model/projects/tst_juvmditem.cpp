#include "foundation/plist/PropertyList.h"
#include "model/projects/JUVMDItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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
    void cleanup() { QDir(JUVMDItem::rootSavePath()).removeRecursively(); }

    void folderIsInTheCache()
    {
        QCOMPARE(JUVMDItem::pathExtension(), u"juvomditem"_s);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QCOMPARE(JUVMDItem::rootSavePath(), cache + u"/Metadata"_s);
        QCOMPARE(JUVMDItem::savePath(), cache + u"/Metadata/Juvo"_s);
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
        QCOMPARE(PropertyList::readFile(path).value_or(QVariant()).toMap(), info);

        QVariantMap renamed = info;
        renamed.insert(u"name"_s, u"Web shop"_s);
        QVERIFY(JUVMDItem::writeToDiskWithInfo(renamed));
        QCOMPARE(PropertyList::readFile(path).value_or(QVariant()).toMap(), renamed);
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
        QTest::newRow("not an identifier") << u"Project One"_s;
    }

    void refusesIdentifiersThatAreNoFileNames()
    {
        QFETCH(QString, identifier);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"coudn't write JUVMDItem with info=.*"_s));
        QVERIFY(!JUVMDItem::writeToDiskWithInfo({{u"uniqueIdentifier"_s, identifier}, {u"name"_s, u"x"_s}}));
        QCOMPARE(QDir(JUVMDItem::savePath()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    void failedWriteIsLogged()
    {
        // A file where the folder should be.
        QVERIFY(QDir().mkpath(QFileInfo(JUVMDItem::rootSavePath()).path()));
        QFile blocker(JUVMDItem::rootSavePath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"coudn't write JUVMDItem with info=.*"_s));
        QVERIFY(!JUVMDItem::writeToDiskWithInfo({{u"uniqueIdentifier"_s, Identifier}}));
        QVERIFY(blocker.remove());
    }
};

QTEST_GUILESS_MAIN(TestJUVMDItem)
#include "tst_juvmditem.moc"
