#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QLine>
#include <QPoint>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps the settings under ~/.qttest, here in the run's own home.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }

    void storedValuesKeepTheirTypesAcrossARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Juvo.plist"_s);
        const QVariantMap nested{{u"rate"_s, 12.5}, {u"names"_s, QVariantList{u"a"_s, u"b"_s}}};
        {
            Defaults defaults(path);
            defaults.setValue(u"count"_s, 3);
            defaults.setValue(u"flag"_s, true);
            defaults.setValue(u"text"_s, u"42"_s);
            defaults.setValue(u"data"_s, QByteArray("\x00\x01", 2));
            defaults.setValue(u"nested"_s, nested);
            QVERIFY(defaults.synchronize());
        }
        Defaults reread(path);
        QCOMPARE(reread.objectForKey(u"count"_s), QVariant(3));
        QCOMPARE(reread.objectForKey(u"flag"_s).typeId(), QMetaType::Bool);
        QCOMPARE(reread.objectForKey(u"text"_s).typeId(), QMetaType::QString); // not turned into a number
        QCOMPARE(reread.dataForKey(u"data"_s), QByteArray("\x00\x01", 2));
        QCOMPARE(reread.dictionaryForKey(u"nested"_s), nested);
    }

    void registeredValuesStandApartFromStoredOnes()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(u"Juvo.plist"_s));
        defaults.registerDefaults({{u"pingConnectedUsersValue"_s, 3}});
        QCOMPARE(defaults.integerForKey(u"pingConnectedUsersValue"_s), 3);
        QVERIFY(!defaults.hasStoredValue(u"pingConnectedUsersValue"_s));
        QVERIFY(!defaults.objectForKey(u"neverSet"_s).isValid()); // absent

        defaults.setValue(u"pingConnectedUsersValue"_s, 10);
        QCOMPARE(defaults.integerForKey(u"pingConnectedUsersValue"_s), 10);
        QVERIFY(defaults.hasStoredValue(u"pingConnectedUsersValue"_s));
        defaults.removeObjectForKey(u"pingConnectedUsersValue"_s);
        QCOMPARE(defaults.integerForKey(u"pingConnectedUsersValue"_s), 3);
        QCOMPARE(defaults.registeredValue(u"pingConnectedUsersValue"_s).toInt(), 3);
    }

    void typedReaders_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asString");
        QTest::newRow("YES") << QVariant(u"YES"_s) << true << qint64(0) << 0.0 << u"YES"_s;
        QTest::newRow("number text") << QVariant(u"3.5"_s) << true << qint64(3) << 3.5 << u"3.5"_s;
        QTest::newRow("zero text") << QVariant(u"0"_s) << false << qint64(0) << 0.0 << u"0"_s;
        QTest::newRow("real") << QVariant(2.75) << true << qint64(2) << 2.75 << u"2.75"_s;
        QTest::newRow("bool") << QVariant(true) << true << qint64(1) << 1.0 << QString();
        QTest::newRow("list") << QVariant(QVariantList{1}) << false << qint64(0) << 0.0 << QString();
        QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << QString();
    }

    void typedReaders()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(double, asDouble);
        QFETCH(QString, asString);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(u"Juvo.plist"_s));
        defaults.setValue(u"key"_s, value);
        QCOMPARE(defaults.boolForKey(u"key"_s), asBool);
        QCOMPARE(defaults.integerForKey(u"key"_s), asInteger);
        QCOMPARE(defaults.doubleForKey(u"key"_s), asDouble);
        QCOMPARE(defaults.stringForKey(u"key"_s), asString);
        QVERIFY(defaults.arrayForKey(u"key"_s).isEmpty() == (value.typeId() != QMetaType::QVariantList));
    }

    void changesAreAnnounced()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(u"Juvo.plist"_s));
        QSignalSpy changed(&defaults, &Defaults::valueChanged);
        defaults.setValue(u"a"_s, 1);
        defaults.removeObjectForKey(u"a"_s);
        defaults.removeObjectForKey(u"a"_s); // nothing stored: no change
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), u"a"_s);
    }

    void standardDefaultsLiveInTheConfigFolder()
    {
        Defaults::resetStandard();
        Defaults &standard = Defaults::standard();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(standard.filePath(), folder + u"/ZYR Software/Juvo.plist"_s);
        standard.setValue(u"RootDirectory"_s, u"~/Somewhere"_s);
        QVERIFY(standard.synchronize());
        Defaults::resetStandard();
        QCOMPARE(Defaults::standard().stringForKey(u"RootDirectory"_s), u"~/Somewhere"_s);
    }

    void dataFolderFollowsTheRootDefault()
    {
        Defaults::resetStandard();
        Defaults::standard().removeObjectForKey(u"RootDirectory"_s);
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/ZYR Software"_s;
        QCOMPARE(DataFolder::rootDirectory(), expected);
        QCOMPARE(Defaults::standard().stringForKey(u"RootDirectory"_s), expected); // written back when absent
        QCOMPARE(DataFolder::savePath(), expected + u"/Juvo"_s);

        Defaults::standard().setValue(u"RootDirectory"_s, u"~/Work/../Data"_s);
        QCOMPARE(DataFolder::savePath(), QDir::homePath() + u"/Data/Juvo"_s);
    }

    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a regular file can never be written.
        Defaults defaults(dir.filePath(u"file/Juvo.plist"_s));
        defaults.setValue(u"a"_s, 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not write the user defaults"_s));
        QVERIFY(!defaults.synchronize());
    }

    // A value the file cannot hold is refused and the key keeps its value, so the file, and
    // every other setting in it, is still written.
    void unstorableValueLeavesTheFileWritable_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("a point") << QVariant(QPoint(1, 2));
        QTest::newRow("inside a dictionary") << QVariant(QVariantMap{{u"fine"_s, 1}, {u"size"_s, QSize(3, 4)}});
        QTest::newRow("inside a list") << QVariant(QVariantList{1, QVariant::fromValue(QLine(0, 0, 1, 1))});
    }

    void unstorableValueLeavesTheFileWritable()
    {
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Juvo.plist"_s);
        {
            Defaults defaults(path);
            defaults.setValue(u"fee"_s, 0.1);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"setting fee not changed"_s));
            defaults.setValue(u"fee"_s, value);
            QCOMPARE(defaults.objectForKey(u"fee"_s), QVariant(0.1));
            defaults.setValue(u"other"_s, u"kept"_s);
            QVERIFY(defaults.synchronize());
        }
        Defaults reread(path);
        QCOMPARE(reread.objectForKey(u"fee"_s), QVariant(0.1));
        QCOMPARE(reread.stringForKey(u"other"_s), u"kept"_s);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
