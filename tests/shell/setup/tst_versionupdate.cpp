/*
 * Checks how version numbers compare, and runs the update check against an HTTPS server started by
 * the test itself. The addresses go into the shared Defaults, the SSL configuration and time-out
 * into the shared controller, all before checkForUpdate() starts the request. The outcome comes
 * back as checkFinished with a flag for "shown", and for a newer version changeLogLoaded follows.
 * The controller is shared, so it is reset after each row to keep its window and settings out of
 * the next.
 */
#include "LocalHttpsServer.h"
#include "ShellTestSupport.h"

#include "foundation/settings/Defaults.h"
#include "shell/setup/VersionUpdateController.h"

#include <QLabel>
#include <QTextBrowser>
#include <QtTest>

using namespace Qt::StringLiterals;

// The version check against a local HTTPS server: only a newer version is shown, with its
// change log; failures show nothing.
class TestVersionUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { VersionUpdateController::resetSharedInstance(); }
    void compareVersions_data();
    void compareVersions();
    void fetch_data();
    void fetch();
    void plainHttpIsNotAsked();
};

void TestVersionUpdate::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // -1, 0 or 1 as a is older than, equal to or newer than b; 2 stands for no result.
    QTest::addColumn<int>("order");

    QTest::newRow("older published") << u"4.1.3"_s << u"4.1.4"_s << -1;
    // Compared as text, "4.1.10" would come before "4.1.4", as 1 sorts before 4; as numbers 10 is
    // above 4.
    QTest::newRow("newer by number, not by text") << u"4.1.10"_s << u"4.1.4"_s << 1;
    QTest::newRow("itself") << u"4.1.4"_s << u"4.1.4"_s << 0;
    QTest::newRow("a missing part counts 0") << u"4.1"_s << u"4.1.0"_s << 0;
    QTest::newRow("a longer one newer") << u"4.1.0.1"_s << u"4.1"_s << 1;
    QTest::newRow("no version") << u"4.x"_s << u"4.1"_s << 2;
    QTest::newRow("empty") << QString() << u"4.1"_s << 2;
    // QString::toInt() would accept "-4", so a plain conversion of the parts is not enough to turn
    // this down.
    QTest::newRow("a sign") << u"-4.1"_s << u"4.1"_s << 2;
}

void TestVersionUpdate::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // A text that is no version gives an empty optional; 2 cannot be mistaken for one of the three
    // orders.
    QCOMPARE(VersionUpdateController::compareVersions(a, b).value_or(2), order);
}

void TestVersionUpdate::fetch_data()
{
    // A QVariant, as the rows need a text, a number and no value at all.
    QTest::addColumn<QVariant>("published");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("shown");

    QTest::newRow("a newer version") << QVariant(u"999.0"_s) << true << true;
    // Taken from the program itself, so the row stays right when the version number changes.
    QTest::newRow("the same version") << QVariant(VersionUpdateController::versionNumber()) << true << false;
    QTest::newRow("an older version") << QVariant(u"0.0.1"_s) << true << false;
    QTest::newRow("no version in the list") << QVariant() << true << false;
    // 999 would be newer if it were read as a version; as a number instead of a text it must be
    // ignored.
    QTest::newRow("a version that is no text") << QVariant(999) << true << false;
    QTest::newRow("no answer: the time-out") << QVariant(u"999.0"_s) << false << false;
}

void TestVersionUpdate::fetch()
{
    QFETCH(QVariant, published);
    QFETCH(bool, answered);
    QFETCH(bool, shown);
    LocalHttpsServer server;
    QVERIFY(server.start());
    if (answered)
        server.bodies.insert(u"/version.plist"_s, publishedVersionList(published));
    // If the script ran, it would write "ran" into the page, a text found nowhere else in the
    // visible words.
    server.bodies.insert(u"/changes.html"_s, "<h1>Juvo 999</h1><p>Faster.</p><script>document.write('ran')</script>");
    Defaults &defaults = Defaults::standard();
    defaults.setValue(VersionUpdateController::VersionListAddressKey, server.address(u"/version.plist"_s));
    defaults.setValue(VersionUpdateController::ChangeLogAddressKey, server.address(u"/changes.html"_s));
    VersionUpdateController &update = VersionUpdateController::sharedUpdateController();
    update.setSslConfiguration(server.trust());
    // The short time-out is only for the row without an answer, which has to wait it out.
    update.setTimeout(answered ? VersionUpdateController::TimeoutMilliseconds : 500);
    // A spy records only what is emitted after it is made, so both come before the check.
    QSignalSpy finished(&update, &VersionUpdateController::checkFinished);
    QSignalSpy changes(&update, &VersionUpdateController::changeLogLoaded);
    update.checkForUpdate();
    // Asynchronous: nothing is decided before the event loop runs.
    QCOMPARE(finished.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    QCOMPARE(finished.first().first().toBool(), shown);
    QCOMPARE(update.isVisible(), shown);
    if (!shown)
        return;
    QCOMPARE(update.values().value(u"messageTitle"_s).toString(), u"New Version Available"_s);
    QCOMPARE(update.values().value(u"versionInfo"_s).toString(), u"999.0"_s);
    // The change log is loaded separately, so it can arrive after checkFinished and needs a wait
    // of its own.
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 20'000);
    const QString text = update.findChild<QTextBrowser *>(u"changeLog"_s)->toPlainText();
    QVERIFY(text.contains(u"Faster."_s));
    QVERIFY(!text.contains(u"ran"_s));
    grabLightAndDark(update, u"version-update"_s);
}

void TestVersionUpdate::plainHttpIsNotAsked()
{
    LocalHttpsServer server;
    QVERIFY(server.start());
    // The same server and path, with only the scheme changed.
    Defaults::standard().setValue(VersionUpdateController::VersionListAddressKey, server.address(u"/version.plist"_s).replace(u"https:"_s, u"http:"_s));
    VersionUpdateController &update = VersionUpdateController::sharedUpdateController();
    QSignalSpy finished(&update, &VersionUpdateController::checkFinished);
    update.checkForUpdate();
    // Unlike in fetch(), the end is reported during the call, before the event loop runs.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // Gives a request sent by mistake time to reach the server before its list is read.
    QTest::qWait(100);
    QCOMPARE(server.requested, QStringList());
}

QTEST_MAIN(TestVersionUpdate)
#include "tst_versionupdate.moc"
