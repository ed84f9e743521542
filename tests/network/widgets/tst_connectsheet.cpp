#include "../../controls/Gallery.h"
#include "../NetTestSupport.h"

#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/widgets/ConnectSheet.h"
#include "network/widgets/PasswordController.h"
#include "network/widgets/TrustServiceDialog.h"
#include "network/widgets/TrustServiceWindowQuestion.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(NetConnectFailure::Kind)

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// How the user answers the windows that come up while the sheet connects: the question of
// a new certificate, then the password panel (a name typed, or Cancel).
struct Answers
{
    bool trust = true;
    QString name;
    QString password;
    bool cancelPassword = false;
    QString grabName;
    QStringList asked;
};

// Answers each window as the user would, with clicks and keys, from a timer of the event
// loop the sheet's connection waits in.
QTimer *answerWindows(Answers &answers)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&answers] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *question = qobject_cast<TrustServiceDialog *>(modal)) {
            answers.asked.append(u"trust"_s);
            Gallery::grab(*question, answers.grabName + u"-question"_s);
            question->findChild<QPushButton *>(answers.trust ? u"trust"_s : u"refuse"_s)->click();
        } else if (auto *panel = qobject_cast<PasswordController *>(modal)) {
            answers.asked.append(u"password"_s);
            if (answers.cancelPassword) {
                panel->findChild<QPushButton *>(u"cancel"_s)->click();
                return;
            }
            auto *name = panel->findChild<QLineEdit *>(u"username"_s);
            name->selectAll();
            QTest::keyClicks(name, answers.name);
            QTest::keyClicks(panel->findChild<QLineEdit *>(u"password"_s), answers.password);
            Gallery::grab(*panel, answers.grabName + u"-password"_s);
            QTest::keyClick(panel, Qt::Key_Return);
        }
    });
    poll->start();
    return poll;
}

// The sheet in the palette, at its size, as "<name>-light.png" or "<name>-dark.png".
void grabSheet(ConnectSheet &sheet, const QString &name)
{
    for (const auto &[palette, suffix] : {std::pair{Gallery::lightPalette(), u"light"_s}, std::pair{Gallery::darkPalette(), u"dark"_s}}) {
        QApplication::setPalette(palette);
        Gallery::grab(sheet, u"connectsheet-%1-%2"_s.arg(name, suffix));
    }
}

QString tagName()
{
    return QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',');
}

const QStringList RemembersKeys{u"connectToRemoteServer"_s, u"remoteIP"_s, u"remotePort"_s, u"username"_s};

} // namespace

// The network client's connect sheet, offscreen, against the service in its own process on
// loopback TLS, which lists Ann as a user with her own password and publishes itself
// through a private avahi-daemon (see with-avahi.sh): the server found or the address typed,
// the real question of its certificate and the real password panel answered with clicks and
// keys, what is remembered, and why a connection failed, shown in the sheet.
class TestConnectSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void connects_data();
    void connects();
    void failureStaysInTheSheet_data();
    void failureStaysInTheSheet();
    void noSearchToldOnce();

private:
    std::unique_ptr<ClientFixture> m_data;
    QProcess m_service;
    quint16 m_port = 0;
    NetworkEdition m_edition;
    std::unique_ptr<ScopedHook<ApplicationHooks>> m_editionHook;
    TrustServiceWindowQuestion m_question;
    std::unique_ptr<ScopedHook<NetTrustQuestion>> m_questionHook;
};

void TestConnectSheet::initTestCase()
{
    m_data = std::make_unique<ClientFixture>();
    auto ann = std::make_shared<JUVPermissionUserSetting>();
    ann->setName(u"Ann"_s);
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({ann});
    QVERIFY(JUVPermissionsManager::sharedPermissionsManager().writeToDisk());
    QVERIFY(giveOwnPasswords({u"Ann"_s}));
    QVERIFY(Defaults::standard().synchronize());
    const quint16 base = freeBasePort();
    QVERIFY(base);
    m_port = startService(m_service, QString(), base);
    QVERIFY(m_port);
    m_editionHook = std::make_unique<ScopedHook<ApplicationHooks>>(m_edition);
    m_questionHook = std::make_unique<ScopedHook<NetTrustQuestion>>(m_question);
}

void TestConnectSheet::cleanupTestCase()
{
    m_questionHook.reset();
    m_editionHook.reset();
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(30'000));
    QCOMPARE(m_service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service.exitCode(), 0);
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

void TestConnectSheet::init()
{
    // Each row meets the service as a newcomer: no address remembered, its certificate unknown.
    for (const QString &key : RemembersKeys)
        Defaults::standard().removeObjectForKey(key);
    QFile::remove(NetTrustStore::defaultPath());
}

void TestConnectSheet::connects_data()
{
    QTest::addColumn<bool>("found");

    QTest::newRow("address typed") << false;
    // The found server fills in its address; its certificate is pinned by its name too.
    QTest::newRow("server found") << true;
}

// The user reaches the service by the server found or the address typed, trusts its
// certificate and logs in as the listed user by the name typed: the sheet closes, and the
// address is what the next start connects to.
void TestConnectSheet::connects()
{
    QFETCH(bool, found);

    NetClientController client(u"Ann Lane"_s);
    ConnectSheet sheet(client);
    client.setPasswordPrompt(PasswordController::prompt(&sheet));
    sheet.resize(460, 380);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    if (found) {
        auto *list = sheet.findChild<QListWidget *>(u"foundServers"_s);
        QTRY_VERIFY_WITH_TIMEOUT(list->count() > 0, 30'000);
        QCOMPARE(sheet.foundServers().first().port, m_port);
        QCOMPARE(sheet.foundServers().first().host, u"127.0.0.1"_s);
        list->setCurrentRow(0);
        QCOMPARE(sheet.findChild<QLineEdit *>(u"host"_s)->text(), u"127.0.0.1"_s);
        QCOMPARE(sheet.findChild<QSpinBox *>(u"port"_s)->value(), int(m_port));
    } else {
        QTest::keyClicks(sheet.findChild<QLineEdit *>(u"host"_s), u"127.0.0.1"_s);
        auto *port = sheet.findChild<QSpinBox *>(u"port"_s);
        port->selectAll();
        QTest::keyClicks(port, QString::number(m_port));
    }
    grabSheet(sheet, tagName());

    Answers answers{true, u"Ann"_s, passwordOf(u"Ann"_s), false, u"connectsheet-"_s + tagName(), {}};
    std::unique_ptr<QTimer> poll(answerWindows(answers));
    QTest::keyClick(sheet.findChild<QLineEdit *>(u"host"_s), Qt::Key_Return);
    poll.reset();

    QCOMPARE(answers.asked, (QStringList{u"trust"_s, u"password"_s}));
    QVERIFY2(client.isConnected(), qPrintable(client.lastConnectionFailure().text));
    QVERIFY(!client.lastConnectionFailure().failed());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QVERIFY(!sheet.isVisible());
    // The service knows her as Ann, by the name she typed.
    QCOMPARE(Defaults::standard().stringForKey(u"username"_s), u"Ann"_s);
    QVERIFY(client.server().validConnection().valueOr(false));
    const Defaults &defaults = Defaults::standard();
    QVERIFY(defaults.boolForKey(u"connectToRemoteServer"_s));
    QCOMPARE(defaults.stringForKey(u"remoteIP"_s), u"127.0.0.1"_s);
    QCOMPARE(defaults.stringForKey(u"remotePort"_s), QString::number(m_port));
    NetTrustStore trust(NetTrustStore::defaultPath());
    QCOMPARE(trust.check(u"127.0.0.1"_s, m_port, QSslCertificate()), NetTrustStore::Verdict::Changed);
    client.disconnectFromServer();

    // The next start connects there, asking only for the password.
    NetClientController next(u"Ann Lane"_s);
    next.setPasswordPrompt([] { return std::optional<QString>(passwordOf(u"Ann"_s)); });
    QVERIFY(next.connectToRemoteServer());
}

void TestConnectSheet::failureStaysInTheSheet_data()
{
    QTest::addColumn<QString>("host");
    // The service's port, else a port where nothing listens.
    QTest::addColumn<bool>("servicePort");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<bool>("cancelPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<NetConnectFailure::Kind>("kind");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("asked");

    using Kind = NetConnectFailure::Kind;
    const QString own = passwordOf(u"Ann"_s);
    QTest::newRow("nothing typed") << QString() << true << true << false << own << Kind::NoAddress << u"Type the name or the address"_s << QStringList();
    QTest::newRow("nothing listens") << u"127.0.0.1"_s << false << true << false << own << Kind::Refused << u"refused the connection"_s << QStringList();
    QTest::newRow("unknown host") << u"no-such-host.invalid"_s << true << true << false << own << Kind::UnknownHost << u"no-such-host.invalid"_s
                                  << QStringList();
    QTest::newRow("certificate not trusted") << u"127.0.0.1"_s << true << false << false << own << Kind::CertificateNotTrusted << u"was not trusted"_s
                                             << QStringList{u"trust"_s};
    QTest::newRow("password cancelled") << u"127.0.0.1"_s << true << true << true << own << Kind::LoginCancelled << u"was cancelled"_s
                                        << QStringList{u"trust"_s, u"password"_s};
    QTest::newRow("wrong password") << u"127.0.0.1"_s << true << true << false << u"wrong"_s << Kind::LoginRefused << u"refused the login"_s
                                    << QStringList{u"trust"_s, u"password"_s};
}

// Whatever stops the connection, the sheet stays open and says why in its own words, no
// other window tells it, and nothing is remembered; the user can try again from there.
void TestConnectSheet::failureStaysInTheSheet()
{
    QFETCH(QString, host);
    QFETCH(bool, servicePort);
    QFETCH(bool, trust);
    QFETCH(bool, cancelPassword);
    QFETCH(QString, password);
    QFETCH(NetConnectFailure::Kind, kind);
    QFETCH(QString, said);
    QFETCH(QStringList, asked);

    RecordingAlerts alerts;
    const ScopedHook<UserInterfaceServices> alerting(alerts);
    quint16 port = m_port;
    if (!servicePort) {
        port = freeBasePort();
        QVERIFY(port);
    }
    NetClientController client(u"Ann Lane"_s);
    QList<NetConnectFailure::Kind> reported;
    client.setFailureReporter([&reported](const NetConnectFailure &failure) { reported.append(failure.kind); });
    ConnectSheet sheet(client);
    client.setPasswordPrompt(PasswordController::prompt(&sheet));
    sheet.resize(460, 380);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClicks(sheet.findChild<QLineEdit *>(u"host"_s), host);
    sheet.findChild<QSpinBox *>(u"port"_s)->setValue(port);

    Answers answers{trust, u"Ann"_s, password, cancelPassword, u"connectsheet-"_s + tagName(), {}};
    std::unique_ptr<QTimer> poll(answerWindows(answers));
    sheet.findChild<QPushButton *>(u"connect"_s)->click();
    poll.reset();

    QCOMPARE(answers.asked, asked);
    QVERIFY(!client.isConnected());
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.result(), 0);
    auto *failure = sheet.findChild<QLabel *>(u"failure"_s);
    QVERIFY(failure->isVisible());
    QVERIFY2(failure->text().contains(said), qPrintable(failure->text()));
    if (kind != NetConnectFailure::Kind::NoAddress)
        QCOMPARE(client.lastConnectionFailure().kind, kind);
    // The sheet alone tells it: the client's own reporter and alerts stay silent meanwhile,
    // and the reporter is the client's again afterwards.
    QVERIFY(reported.isEmpty());
    QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.join(u'\n')));
    QVERIFY(sheet.findChild<QPushButton *>(u"connect"_s)->isEnabled());
    for (const QString &key : RemembersKeys.mid(0, 3))
        QVERIFY(!Defaults::standard().objectForKey(key).isValid());
    grabSheet(sheet, tagName());
    client.createConnectionWithPort(port, u"no-such-host.invalid"_s);
    QCOMPARE(reported, QList<NetConnectFailure::Kind>{NetConnectFailure::Kind::UnknownHost});
}

// Opened because no server could be looked for, the sheet says so once: its own search's line
// tells it, not the failure's line below the fields as well.
void TestConnectSheet::noSearchToldOnce()
{
    NetClientController client(u"Ann Lane"_s);
    ConnectSheet sheet(client);
    sheet.showFailure({NetConnectFailure::Kind::NoDiscovery,
                       u"Servers on this network cannot be looked for (no daemon). Type the name or the address of the computer Juvo Server runs on."_s});
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(500);
    QStringList told;
    for (const QLabel *label : sheet.findChildren<QLabel *>()) {
        if (label->isVisible() && label->text().contains(u"cannot be looked for"_s))
            told.append(label->text());
    }
    QVERIFY2(told.size() <= 1, qPrintable(told.join(u'\n')));
    QVERIFY(!sheet.findChild<QLabel *>(u"failure"_s)->isVisible());
    grabSheet(sheet, u"no-search"_s);
}

QTEST_MAIN(TestConnectSheet)
#include "tst_connectsheet.moc"
