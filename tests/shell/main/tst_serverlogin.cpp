/*
 * Runs the real controller and main window against a service on the local machine and answers the
 * dialogs that come up as a user would. A test arms whenModalRuns() first and then starts the
 * connection, because the modal dialog holds up the calling code until it is answered. The tests
 * share the standard settings, the data folder and the program's single client and service
 * objects. init() and cleanup() therefore give each row a fresh folder and reset that state
 * afterwards.
 */
#include "NetTestSupport.h"
#include "ShellTestSupport.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "network/widgets/ConnectSheet.h"
#include "network/widgets/PasswordController.h"
#include "network/widgets/SyncConflictController.h"
#include "network/widgets/TrustServiceDialog.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Acts on the first modal window of the kind once it runs; the act sees it, or null after
// the deadline.
template<typename Window>
void whenModalRuns(std::function<void(Window *)> act)
{
    // A timer is used because the dialog runs its own event loop inside the call that opens it:
    // timeouts are still delivered there while the test's next statement waits. Arm it before that
    // call, or nothing will answer the dialog.
    auto *poll = new QTimer;
    poll->setInterval(10);
    // Counted from arming, not from the moment the dialog opens, so slow work before the dialog
    // uses up part of the 20 seconds.
    auto deadline = std::make_shared<QDeadlineTimer>(20'000);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
        auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!window && !deadline->hasExpired())
            return;
        // Stopped before the act runs, since the act may process events itself and another timeout
        // would then run it a second time.
        poll->stop();
        poll->deleteLater();
        act(window);
    });
    poll->start();
}

// Joins the text of all labels and drops line breaks, so a long value wrapped over several lines
// can be found in one piece: "AB\nCD" is searched as "ABCD".
QString shownText(const QWidget &window)
{
    QString shown;
    const QList<QLabel *> labels = window.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        shown += label->text();
    return shown.remove(u'\n');
}

} // namespace

// How the program's window meets a service: the question of a certificate seen for the
// first time, the password panel against a service in its own process, and the conflict
// dialog a check-in's push opens.
class TestServerLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every data row, not just around every test method,
    // so no row sees the folder or alerts of the one before.
    void init();
    void cleanup();
    void firstUseQuestionOverTheWindow_data();
    void firstUseQuestionOverTheWindow();
    void passwordPanel_data();
    void passwordPanel();
    void conflictPushReachesItsDialog();

private:
    // Optional so that it can be made anew for each row; resetting it deletes the folder from the
    // disk.
    std::optional<QTemporaryDir> m_root;
    RecordedAlerts m_alerts;
};

void TestServerLogin::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    // Nothing asks for the setup assistant or the first-run work here.
    defaults.setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
    defaults.setValue(u"firstRunTovak2"_s, u"YES"_s);
    defaults.setValue(u"connectToRemoteServer"_s, true);
    defaults.setValue(u"remoteIP"_s, u"127.0.0.1"_s);
    defaults.setValue(u"storeInKeychain"_s, false);
    defaults.removeObjectForKey(u"passwordRequired"_s);
    m_alerts.titles.clear();
}

// The folder goes last, because QTemporaryDir removes it on destruction and the program state is
// to be reset while its root directory still exists.
void TestServerLogin::cleanup()
{
    resetProgramState();
    Defaults::standard().removeObjectForKey(u"passwordRequired"_s);
    m_root.reset();
}

void TestServerLogin::firstUseQuestionOverTheWindow_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("trusted");

    QTest::newRow("return takes the default") << u"return"_s << false;
    QTest::newRow("escape") << u"escape"_s << false;
    // The gesture is also the object name of the button to click, so it has to match the name set
    // in the dialog.
    QTest::newRow("trust and connect") << u"trust"_s << true;
}

// A service never met before: its host and whole fingerprint are shown over the main
// window, and only the user's word lets the connection through.
void TestServerLogin::firstUseQuestionOverTheWindow()
{
    QFETCH(QString, gesture);
    QFETCH(bool, trusted);
    ServerController &service = ServerController::sharedInstance();
    QVERIFY(service.createAndSetUpServiceOnPort(freeBasePort()));
    const quint16 port = service.currentPort().toUShort();
    Defaults::standard().setValue(u"remotePort"_s, service.currentPort());
    // The port may have been used before, and a remembered certificate for it would keep the
    // question from being asked.
    NetTrustStore(NetTrustStore::defaultPath()).forget(u"127.0.0.1"_s, port);
    // Gives the test its own copy of the service's certificate, to compare with the fingerprint on
    // the screen and with the trust store.
    const std::optional<NetServerIdentity> identity = NetServerIdentity::loadOrCreate(DataFolder::savePath());
    QVERIFY(identity);

    AppController controller({true});
    // Declared after the controller, so it is also released before the controller is destroyed.
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    QWidget *over = nullptr;
    QString shown;
    whenModalRuns<TrustServiceDialog>([&](TrustServiceDialog *dialog) {
        // If no dialog comes, over stays null and the comparison after start() fails, instead of
        // the test crashing here.
        if (!dialog)
            return;
        over = dialog->parentWidget();
        shown = shownText(*dialog);
        grabLightAndDark(*dialog, u"serverlogin-trust"_s);
        // The keys go to the dialog itself and not to a button, so Return shows which button is
        // the default. That has to be the one that does not trust.
        if (gesture == u"return"_s)
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (gesture == u"escape"_s)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->findChild<QPushButton *>(gesture)->click();
    });
    controller.start();

    QCOMPARE(over, controller.window());
    QVERIFY2(shown.contains(NetTrustStore::fingerprint(identity->certificate)), qPrintable(shown));
    QVERIFY(shown.contains(u"127.0.0.1"_s));
    QVERIFY(shown.contains(QString::number(port)));
    QCOMPARE(controller.isConnected(), trusted);
    QCOMPARE(controller.window()->connectionStatusImageView()->property("imageName").toString(), trusted ? u"client_online"_s : u"client_offline"_s);
    // A new store object on the same path shows what was really kept: an accepted certificate is
    // trusted from now on, while a declined one leaves no record, so the next connection would ask
    // again.
    QCOMPARE(NetTrustStore(NetTrustStore::defaultPath()).check(u"127.0.0.1"_s, port, identity->certificate),
             trusted ? NetTrustStore::Verdict::Trusted : NetTrustStore::Verdict::FirstUse);
}

// typed and connected run in parallel, one entry for each attempt. No row expects an alert, not
// even the one with a refused password.
void TestServerLogin::passwordPanel_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<bool>>("connected");
    QTest::addColumn<QStringList>("alerts");

    // An empty entry cancels the panel.
    QTest::newRow("right password") << QStringList{u"open-sesame"_s} << QList<bool>{true} << QStringList();
    // The refusal is said in the connect sheet, which goes once connected.
    QTest::newRow("wrong, then right") << QStringList{u"open-sesam"_s, u"open-sesame"_s} << QList<bool>{false, true} << QStringList();
    QTest::newRow("cancel") << QStringList{QString()} << QList<bool>{false} << QStringList();
    QTest::newRow("cancel, then right") << QStringList{QString(), u"open-sesame"_s} << QList<bool>{false, true} << QStringList();
}

// The service in its own process asks for its password: each attempt is typed into the
// panel over the main window, a refused one is said once, and Cancel connects nothing.
void TestServerLogin::passwordPanel()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<bool>, connected);
    QFETCH(QStringList, alerts);
    Defaults &defaults = Defaults::standard();
    defaults.setValue(u"username"_s, u"Front desk"_s);
    defaults.setValue(u"passwordRequired"_s, true);
    QVERIFY(ServerController::setServerPassword(u"open-sesame"_s));
    // The service runs in another process and shares no memory with the test, so the settings have
    // to be written out before it starts.
    QVERIFY(defaults.synchronize());
    QProcess process;
    const quint16 port = startService(process, QString(), freeBasePort());
    QVERIFY(port != 0);
    // Takes the port that startService() returned, where 0 stands for failure, and not the one
    // suggested to it.
    defaults.setValue(u"remotePort"_s, QString::number(port));

    AppController controller({true});
    ScopedHook<UserInterfaceServices> recorded(m_alerts);
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    // The attempts share one controller and one service, so the second row also shows that a
    // refusal does not stand in the way of a later login.
    for (int attempt = 0; attempt < typed.size(); ++attempt) {
        // Declared inside the loop so that a panel seen in an earlier attempt cannot satisfy the
        // checks of this one.
        bool asked = false;
        QWidget *over = nullptr;
        QString name;
        const QString password = typed.at(attempt);
        whenModalRuns<PasswordController>([&](PasswordController *panel) {
            if (!panel)
                return;
            asked = true;
            over = panel->parentWidget();
            name = panel->findChild<QLineEdit *>(u"username"_s)->text();
            if (attempt == 0)
                grabLightAndDark(*panel, u"serverlogin-password"_s);
            if (password.isEmpty()) {
                panel->findChild<QPushButton *>(u"cancel"_s)->click();
                return;
            }
            QTest::keyClicks(panel->findChild<QLineEdit *>(u"password"_s), password);
            QTest::keyClick(panel, Qt::Key_Return);
        });
        // Only the first attempt comes from the program's start; later ones ask the client to
        // connect again.
        if (attempt == 0)
            controller.start();
        else
            NetClientController::sharedInstance().connectToRemoteServer();
        QVERIFY(asked);
        QCOMPARE(over, controller.window());
        QCOMPARE(name, u"Front desk"_s);
        QCOMPARE(controller.isConnected(), connected.at(attempt));
        QCOMPARE(controller.window()->connectionStatusImageView()->property("imageName").toString(),
                 connected.at(attempt) ? u"client_online"_s : u"client_offline"_s);
        // A refused password is told in the sheet where the user can try again; a cancel
        // is the user's own answer.
        const bool refused = !connected.at(attempt) && !password.isEmpty();
        // Tried repeatedly because the sheet may appear or go only after further events. The first
        // half also guards against there being no sheet at all.
        QTRY_COMPARE(controller.connectSheet() && controller.connectSheet()->isVisible(), refused);
        if (refused)
            QVERIFY(controller.connectSheet()->findChild<QLabel *>(u"failure"_s)->text().contains(u"refused the login"_s));
    }
    QCOMPARE(m_alerts.titles, alerts);
    // The password is never kept in the settings.
    QFile settings(Defaults::standard().filePath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("open-sesame"));
    // The client goes before its service is ended, so it does not live to see the connection
    // break.
    NetClientController::resetSharedInstance();
    process.terminate();
    // Waits for the end because destroying a QProcess that is still running kills it with a
    // warning.
    QVERIFY(process.waitForFinished(10'000));
}

// A check-in's conflict push opens the conflict window with the pushed project's name.
void TestServerLogin::conflictPushReachesItsDialog()
{
    Project project;
    project.setProjectName(u"Harbour mural"_s);
    JobEventPtr remote = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    remote->setJobEventName(u"Sketches"_s);
    JobEventPtr saved = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    saved->setJobEventName(u"Sketches, revised"_s);
    const QByteArray projectData = KeyedArchiver::archivedData(project);
    // Events are archived as lists even when there is one, while the project is archived as a
    // single object.
    const QByteArray remoteData = KeyedArchiver::archivedObjects(QList<JobEventPtr>{remote});
    const QByteArray savedData = KeyedArchiver::archivedObjects(QList<JobEventPtr>{saved});

    AppController controller({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    // Needed before the push, which is addressed by the client's id.
    QVERIFY(controller.isConnected());
    ServerController::sharedInstance()
        .proxyForClient(NetClientController::sharedInstance().clientId())
        .showConflictingEvents(remoteData, savedData, projectData, 3);
    SyncConflictController *dialog = nullptr;
    // The push arrives through the event loop, so the search is repeated until the dialog is
    // visible or the time runs out. On failure the macro leaves the method, so dialog is not null
    // below.
    QTRY_VERIFY((dialog = [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *conflict = qobject_cast<SyncConflictController *>(window); conflict && conflict->isVisible())
                return conflict;
        }
        // The cast gives both returns the same type, which a lambda without a declared return type
        // requires.
        return static_cast<SyncConflictController *>(nullptr);
    }()));
    QVERIFY2(shownText(*dialog).contains(u"Harbour mural"_s), qPrintable(shownText(*dialog)));
    grabLightAndDark(*dialog, u"serverlogin-conflict"_s);
    dialog->close();
    dialog->deleteLater();
    QCOMPARE(m_alerts.titles, QStringList());
}

// Unlike the menu tests, these need a full QApplication, because they show windows and send key
// presses to them.
QTEST_MAIN(TestServerLogin)
#include "tst_serverlogin.moc"
