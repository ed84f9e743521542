#include "foundation/DebugLog.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "foundation/settings/PreferenceImport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The preferences folder is the test's private XDG configuration folder.
class TestPreferenceImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void importsEveryKey();
    void unreadableFile_data();
    void unreadableFile();
    void conditionalLog();

private:
    QString preferencesPath(const QString &name) const { return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(name); }

    QTemporaryDir m_dir;
};

void TestPreferenceImport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
}

void TestPreferenceImport::importsEveryKey()
{
    const QVariantMap former{
        {u"remoteIP"_s, u"10.0.0.2"_s},
        {u"pingConnectedUsersValue"_s, 4},
        {u"storeInKeychain"_s, true},
        {u"lastCheck"_s, QDateTime(QDate(2008, 3, 1), QTime(12, 0), Qt::UTC)},
        {u"columns"_s, QVariantList{u"name"_s, u"rate"_s}},
    };
    QVERIFY(PropertyList::writeFile(preferencesPath(u"com.example.former.plist"_s), former, PropertyList::Format::Binary));

    Defaults defaults(m_dir.filePath(u"import.plist"_s));
    defaults.setValue(u"remoteIP"_s, u"old"_s);
    defaults.setValue(u"untouched"_s, u"kept"_s);
    QVERIFY(updateStandardDefaultsWithBundleIdentifier(defaults, u"com.example.former.plist"_s));

    for (auto it = former.cbegin(); it != former.cend(); ++it)
        QCOMPARE(defaults.objectForKey(it.key()), it.value());
    QCOMPARE(defaults.stringForKey(u"untouched"_s), u"kept"_s);
}

void TestPreferenceImport::unreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // nothing is written when empty

    QTest::newRow("missing") << u"com.example.none.plist"_s << QByteArray();
    QTest::newRow("damaged") << u"damaged.plist"_s << "<?xml version=\"1.0\"?><plist><dict><key>a"_ba;
    QTest::newRow("not a dictionary") << u"array.plist"_s << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"_ba;
    QTest::newRow("leaves the folder") << u"../outside.plist"_s << QByteArray();
}

void TestPreferenceImport::unreadableFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);

    if (!content.isEmpty()) {
        QFile file(preferencesPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Defaults defaults(m_dir.filePath(u"unreadable.plist"_s));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(u"Couldn't update preferences with %1 bundle"_s.arg(name)));
    QVERIFY(!updateStandardDefaultsWithBundleIdentifier(defaults, name));
    QVERIFY(!defaults.hasStoredValue(u"a"_s));
}

void TestPreferenceImport::conditionalLog()
{
    Defaults defaults(m_dir.filePath(u"log.plist"_s));
    defaults.setValue(u"logSync"_s, true);
    defaults.setValue(u"logTimers"_s, false);

    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { logged.append(text); });
    ZYRFDebugLog(u"always"_s);
    ZYRFConditionalLog(u"logSync"_s, u"sync %1"_s.arg(3), defaults);
    ZYRFConditionalLog(u"logTimers"_s, u"timers"_s, defaults);
    ZYRFConditionalLog(u"absent"_s, u"absent"_s, defaults);
    qInstallMessageHandler(previous);
    QCOMPARE(logged, (QStringList{u"always"_s, u"sync 3"_s}));
}

QTEST_GUILESS_MAIN(TestPreferenceImport)
#include "tst_preferenceimport.moc"
