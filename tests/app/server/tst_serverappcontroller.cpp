/*
 * Runs the server program's controller inside the test process over a data folder holding one
 * client, and once as a real process stopped by a signal. Nearly every in-process test builds a
 * ServerProgram, drives its controller and then reads back the outline rows, the recorded alerts
 * or the files on disk. Defaults, the client list, the template list and the permissions manager
 * are shared by the whole process, so tests set or reset the parts they depend on before starting
 * the controller. Work that finishes later is awaited by polling, and the _data slots supply the
 * rows for the tests of the same name.
 */
#include "../ProgramTestSupport.h"
#include "tests/controls/Gallery.h"
#include "tests/model/ClientTestSupport.h"
#include "tests/network/NetTestSupport.h"
#include "tests/shell/LocalHttpsServer.h"

#include "app/server/ClientListController_Server.h"
#include "app/server/JUVFirstRunController_Server.h"
#include "app/server/JuvoServerProgram.h"
#include "app/server/ServerAppController.h"
#include "app/server/ServerClientOutlineModel.h"
#include "app/server/VersionUpdateController_Server.h"
#include "controls/windows/ZYRProgressController.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplateList.h"
#include "network/maintenance/UpdateController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "shell/preferences/Preferences.h"
#include "transfer/clients/ClientSpec.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using Copy = ServerAppController::TemplateCopy;
// Lets the enum travel in a QVariant, which the "copy" column and its QFETCH need. It has to stand
// at global scope, outside the unnamed namespace. The alias Copy names the same type, so one
// declaration serves both spellings.
Q_DECLARE_METATYPE(ServerAppController::TemplateCopy)

namespace {

// A data folder with Ann, and the server program's controller over a service of its own,
// its alerts recorded.
struct ServerProgram
{
    // The body runs after all members are built, so the controller already exists when Ann enters
    // the shared list. The list and the address book are both written, so Ann is on disk as well
    // as in memory.
    ServerProgram()
    {
        ClientSpec::registerArchiveClasses();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ann = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee")));
        ann->setClientAvailable(true);
        list.insertInClients(ann, -1);
        list.writeToDisk();
        data.book().save();
    }

    // Reads the first column of the top-level rows only. With Ann present the result is "All
    // Clients", "Lee, Ann", which is why other tests wait for two rows or compare with exactly
    // these names.
    QStringList shown() const
    {
        QStringList names;
        const ServerClientOutlineModel &model = *controller.clientList()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.index(row, 0).data().toString());
        return names;
    }

    // The order of these members matters. The data folder is built first and goes last, the
    // service must exist before the controller that is given a reference to it, and the recorder
    // must exist before the hook that points to it. Destruction runs in reverse, so the hook goes
    // before the recorder.
    ClientFixture data;
    ClientPtr ann;
    ServerController service;
    ServerAppController controller{service};
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> recording{alerts};
};

// Asked once a backup or restore started: asking for the window brings it forward.
QPointer<QWidget> progressWindow()
{
    // The QPointer turns null if the window is destroyed, so a test can hold it across a long run
    // and still check it.
    return ZYRProgressController::sharedInstance().window();
}

// A template folder "name" under `folder` with one file, optionally a link in it.
QString makeTemplate(const QString &folder, const QString &name, bool withLink = false)
{
    // Returns the folder's path, or an empty string when the file inside can't be written.
    // Creating "Resources" makes the template folder above it too.
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(path + QStringLiteral("/Resources"));
    QFile file(path + QStringLiteral("/Resources/template.html"));
    if (!file.open(QIODevice::WriteOnly) || file.write("<html></html>") < 0)
        return {};
    // The link points to a file outside the template, which is what the case "a link inside"
    // needs.
    if (withLink)
        QFile::link(QStringLiteral("/etc/passwd"), path + QStringLiteral("/Resources/passwd"));
    return path;
}

// Counts the conversions of old templates the upgrade asks for.
struct CountingUpgrades : UpgradeHooks
{
    // The hook's method is const and the test holds the object as const, so the counter has to be
    // mutable to go up.
    void upgradeToJuvo3() const override { ++conversions; }
    mutable int conversions = 0;
};

// Sorted, so the comparison doesn't depend on the order in which the list holds its templates.
// Expected lists must therefore be in ascending order too, with the invoice type before the report
// type.
QList<int> templateKinds()
{
    QList<int> kinds;
    for (const JUVTemplatePtr &each : JUVTemplateList::sharedTemplateList().templates())
        kinds.append(each->templateType());
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

} // namespace

// The addresses handed to the web browser.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its slot name, so "open" must stay a slot of a QObject with that
    // exact name. While the handler is set, https addresses land in the list and no browser
    // starts.
    OpenedAddresses() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // The handler is registered for the whole process, so it must be removed before this object
    // goes, or a later address would be sent to a destroyed object.
    ~OpenedAddresses() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &address) { opened.append(address); }
};

// The server program's controller: its options, the templates the user opens, the order
// of the writes at quit, and backup and restore with the progress window and the outline.
class TestServerAppController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs private slots in the order declared here and pairs each _data slot with its
    // test by name, so a pair need not stand together.
    void options_data();
    void options();
    void startsListeningAndShowsTheOutline();
    void firstRun_data();
    void versionCheckAtLaunch_data();
    void versionCheckAtLaunch();
    void firstRun();
    void templateCopies_data();
    void templateCopies();
    void quitWritesRulesThenClients();
    void backupAndRestore();
    void failuresAreShown_data();
    void failuresAreShown();
    void runsAndQuitsOnSignals();
};

void TestServerAppController::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("error");

    QTest::newRow("nothing") << QStringList{} << QString() << QStringList{} << false;
    QTest::newRow("a port") << QStringList{QStringLiteral("--port"), QStringLiteral("6000")} << QStringLiteral("6000") << QStringList{} << false;
    // The text is kept as typed even though it is an error: "x" comes back as the port beside a
    // message.
    QTest::newRow("a port that is no number") << QStringList{QStringLiteral("--port"), QStringLiteral("x")} << QStringLiteral("x") << QStringList{} << true;
    // With no value after the option the port stays empty, as if it hadn't been given, so only the
    // error tells the two apart.
    QTest::newRow("a port missing") << QStringList{QStringLiteral("--port")} << QString() << QStringList{} << true;
    QTest::newRow("templates") << QStringList{QStringLiteral("a.juvtemplate")} << QString() << QStringList{QStringLiteral("a.juvtemplate")} << false;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--network")} << QString() << QStringList{} << true;
}

void TestServerAppController::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, port);
    QFETCH(QStringList, files);
    QFETCH(bool, error);
    // The program's name goes first because the parser expects the whole argument list, as main
    // would receive it.
    const JuvoServerProgram::Options options = JuvoServerProgram::parseArguments(QStringList{QStringLiteral("juvo-server")} + arguments);
    QCOMPARE(options.port, port);
    QCOMPARE(options.files, files);
    // Only the presence of a message is checked, so its wording can change freely.
    QCOMPARE(!options.error.isEmpty(), error);
}

void TestServerAppController::startsListeningAndShowsTheOutline()
{
    ServerProgram program;
    // Zero means no port was found, so it is checked before the number is used.
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QVERIFY(program.controller.start(QString::number(base)));
    QVERIFY(program.service.isOnline());
    QCOMPARE(program.service.currentPort(), QString::number(base));
    // Polled, since the rows may not be there yet when start returns.
    QTRY_COMPARE(program.shown(), (QStringList{QStringLiteral("All Clients"), QStringLiteral("Lee, Ann")}));
    QMainWindow &window = *program.controller.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Juvo Server"));
    // A client of the workgroup reaches it over TLS.
    QVERIFY(trustServiceAt(base));
}

void TestServerAppController::firstRun_data()
{
    // The "kinds" column lists only the template types the first start should add, not all that
    // end up in the folder. With an invoice template already there it holds just the report type,
    // and the test puts the invoice type back in front before comparing.
    QTest::addColumn<bool>("finishedBefore");
    QTest::addColumn<bool>("invoiceTemplateThere");
    QTest::addColumn<bool>("oldProjects");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QList<int>>("kinds");

    const int invoice = JUVTemplate::InvoiceType;
    const int report = JUVTemplate::ReportType;
    QTest::newRow("a fresh data folder") << false << false << false << true << QList<int>{invoice, report};
    QTest::newRow("an invoice template there already") << false << true << false << true << QList<int>{report};
    // With old projects present no default templates are expected, so the list is empty although
    // the assistant shows.
    QTest::newRow("data of the previous version") << false << false << true << true << QList<int>{};
    QTest::newRow("finished at an earlier start") << true << false << false << false << QList<int>{};
    // An earlier finish doesn't hold the assistant back when old projects turn up and no upgrade
    // was recorded.
    QTest::newRow("finished, but old data came") << true << false << true << true << QList<int>{};
}

void TestServerAppController::firstRun()
{
    QFETCH(bool, finishedBefore);
    QFETCH(bool, invoiceTemplateThere);
    QFETCH(bool, oldProjects);
    QFETCH(bool, shown);
    QFETCH(QList<int>, kinds);
    Defaults &defaults = Defaults::standard();
    // Defaults outlast a single row, so both keys are put into a known state before the controller
    // exists.
    defaults.removeObjectForKey(JUVFirstRunController::UpgradeCompleteKey);
    defaults.setValue(JUVFirstRunController::ShownKey, finishedBefore);
    ServerProgram program;
    // Data of this version: the load upgrades nothing itself.
    ClientList::sharedInstance().setVersionNumber(ClientList::HighestVersionNumber);
    ClientList::sharedInstance().writeToDisk();
    // Drops the list cached by an earlier row, so templates are read from this row's data folder.
    JUVTemplateList::resetSharedTemplateList();
    if (invoiceTemplateThere) {
        const JUVTemplatePtr own = JUVTemplate::create();
        own->loadDefaultTemplate();
        QVERIFY(own->writeToDisk());
        // Forgets the list in memory again, so that the start has to find the template just
        // written.
        JUVTemplateList::resetSharedTemplateList();
    }
    if (oldProjects) {
        // An empty file with the old project's name in the projects folder is enough to count as
        // old data; nothing is written into it.
        QVERIFY(QDir().mkpath(Project::projectSavePath()));
        QFile old(QDir(Project::projectSavePath()).filePath(QStringLiteral("Website.juvo")));
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    // Put in place before start and kept to the end of the test, so the conversion requested at
    // Finish is counted instead of carried out.
    const CountingUpgrades upgrades;
    const ScopedHook<UpgradeHooks> counting(upgrades);
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QVERIFY(program.controller.start(QString::number(base)));
    // Shown once the event loop runs, after the data's load.
    QTest::qWait(100);
    JUVFirstRunController_Server &assistant = program.controller.firstRun();
    QCOMPARE(assistant.isVisible(), shown);
    // For these rows the empty "kinds" list is never compared; it is only a filler.
    if (!shown)
        return;
    QCOMPARE(assistant.currentId(), int(JUVFirstRunController::FinishPage));
    // The server's own text shows on the page, not the note of a client's settings.
    const QLabel *welcome = assistant.findChild<QLabel *>(QStringLiteral("welcomeText"));
    QVERIFY(welcome && welcome->isVisible() && !welcome->text().isEmpty());
    const QLabel *clientNote = assistant.findChild<QLabel *>(QStringLiteral("finishNote"));
    QVERIFY(!clientNote || !clientNote->isVisible());
    Gallery::grab(assistant, oldProjects ? QStringLiteral("server-first-run-upgrading") : QStringLiteral("server-first-run"));
    // Added only where the kind was missing.
    if (invoiceTemplateThere)
        kinds.prepend(JUVTemplate::InvoiceType);
    // Written where the next start finds them.
    QCOMPARE(templateKinds(), kinds);
    // The second comparison works on a list built anew, so templates held only in memory would
    // fail it.
    JUVTemplateList::resetSharedTemplateList();
    QCOMPARE(templateKinds(), kinds);
    // Old data adds a page between the text and Finish. Reaching that page must not mark the
    // upgrade as done; the key is still unset until Finish is clicked.
    if (oldProjects) {
        assistant.button(QWizard::NextButton)->click();
        QCOMPARE(assistant.currentId(), int(JUVFirstRunController::UpgradePage));
        QVERIFY(!defaults.boolForKey(JUVFirstRunController::UpgradeCompleteKey));
    }
    assistant.button(QWizard::FinishButton)->click();
    QVERIFY(!assistant.isVisible());
    QVERIFY(defaults.boolForKey(JUVFirstRunController::ShownKey));
    // The upgrade key and the count move together: true and 1 with old projects, false and 0 on a
    // fresh folder. ShownKey is set in both cases.
    QCOMPARE(defaults.boolForKey(JUVFirstRunController::UpgradeCompleteKey), oldProjects);
    QCOMPARE(upgrades.conversions, oldProjects ? 1 : 0);
    QVERIFY(!JUVFirstRunController_Server::needsShowing());
    // No question of the client's assistant was asked.
    QVERIFY(program.alerts.alerts.isEmpty());
}

void TestServerAppController::versionCheckAtLaunch_data()
{
    QTest::addColumn<QVariant>("checkAtLaunch");
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("shown");

    QTest::newRow("asked, a newer version") << QVariant(1) << QStringLiteral("999.0") << true << true;
    QTest::newRow("asked, the same version") << QVariant(1) << VersionUpdateController::versionNumber() << true << false;
    QTest::newRow("turned off") << QVariant(0) << QStringLiteral("999.0") << false << false;
    // An invalid QVariant stands for a key that is absent, which must act like "turned off" and
    // send no request.
    QTest::newRow("never chosen") << QVariant() << QStringLiteral("999.0") << false << false;
}

// Serves a version list and a change log from a local site, starts the controller and checks two
// separate things: whether the list was requested, and whether the window appeared. Asked with an
// equal version gives a request but no window.
void TestServerAppController::versionCheckAtLaunch()
{
    QFETCH(QVariant, checkAtLaunch);
    QFETCH(QString, published);
    QFETCH(bool, asked);
    QFETCH(bool, shown);
    // Declared before the program so that it outlives it and can answer requests until the
    // controller is gone.
    LocalHttpsServer site;
    QVERIFY(site.start());
    site.bodies.insert(QStringLiteral("/version.plist"), publishedVersionList(published));
    site.bodies.insert(QStringLiteral("/changes.html"), "<p>Faster.</p>");
    Defaults &defaults = Defaults::standard();
    // Marks the first run as finished, which keeps the assistant from appearing during this test.
    defaults.setValue(JUVFirstRunController::ShownKey, true);
    defaults.setValue(VersionUpdateController::VersionListAddressKey, site.address(QStringLiteral("/version.plist")));
    defaults.setValue(VersionUpdateController::ChangeLogAddressKey, site.address(QStringLiteral("/changes.html")));
    if (checkAtLaunch.isValid())
        defaults.setValue(Preferences::CheckForUpdateKey, checkAtLaunch);
    else
        defaults.removeObjectForKey(Preferences::CheckForUpdateKey);
    ServerProgram program;
    VersionUpdateController_Server &update = program.controller.versionUpdate();
    // Both this and the spy must come before start. The check at launch needs the site's
    // certificate accepted, and a signal sent before the spy exists would be missed.
    update.setSslConfiguration(site.trust());
    QSignalSpy finished(&update, &VersionUpdateController::checkFinished);
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QVERIFY(program.controller.start(QString::number(base)));
    // Two rows are "All Clients" and Ann, so this waits until the outline is filled.
    QTRY_COMPARE(program.shown().size(), 2);
    // A check that is made ends with a signal to wait for. One that must not happen gives none, so
    // the other branch lets the event loop run for a fixed time and then looks at the requests.
    if (asked)
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    else
        QTest::qWait(200);
    QCOMPARE(site.requested.contains(QStringLiteral("/version.plist")), asked);
    QCOMPARE(update.isVisible(), shown);
    if (!shown)
        return;
    QCOMPARE(update.values().value(QStringLiteral("versionInfo")).toString(), published);
    // The server's own update is the one offered.
    OpenedAddresses browser;
    update.findChild<QAbstractButton *>(QStringLiteral("downloadNow"))->click();
    // Exactly one address is expected, so a click that opened a second one would fail as well.
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(defaults.stringForKey(VersionUpdateController_Server::ServerDownloadAddressKey))});
    QVERIFY(browser.opened.first().path().endsWith(QStringLiteral("juvo-server.deb")));
}

void TestServerAppController::templateCopies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("linkInside");
    QTest::addColumn<bool>("asLink");
    QTest::addColumn<Copy>("copy");

    QTest::newRow("a template folder") << QStringLiteral("Plain.juvtemplate") << true << false << false << Copy::Copied;
    // The suffix is judged apart from the contents: a wrong suffix gives NotATemplate, while the
    // right suffix on something unacceptable gives Refused.
    QTest::newRow("another type") << QStringLiteral("Plain.pages") << true << false << false << Copy::NotATemplate;
    QTest::newRow("a file, not a folder") << QStringLiteral("Flat.juvtemplate") << false << false << false << Copy::Refused;
    QTest::newRow("a link inside") << QStringLiteral("Linked.juvtemplate") << true << true << false << Copy::Refused;
    QTest::newRow("a link in its place") << QStringLiteral("Pointer.juvtemplate") << true << false << true << Copy::Refused;
    // The name is nothing but the suffix, and its leading dot makes the folder hidden.
    QTest::newRow("a hidden name") << QStringLiteral(".juvtemplate") << true << false << false << Copy::Refused;
}

void TestServerAppController::templateCopies()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, linkInside);
    QFETCH(bool, asLink);
    QFETCH(Copy, copy);
    ClientFixture data;
    QTemporaryDir downloads;
    // The folder is first built under a "source-" name, for example "source-Plain.juvtemplate",
    // and then renamed or linked to the name under test. A plain file is made directly under its
    // final name.
    QString path = folder ? makeTemplate(downloads.path(), QStringLiteral("source-") + name, linkInside) : downloads.filePath(name);
    if (!folder) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (asLink) {
        // The link leads to a complete template folder, so the refusal can only come from the link
        // itself.
        QVERIFY(QFile::link(path, downloads.filePath(name)));
        path = downloads.filePath(name);
    } else {
        QVERIFY(QDir().rename(path, downloads.filePath(name)));
        path = downloads.filePath(name);
    }
    const QString templates = JUVTemplateList::savePath();
    // Hidden entries are listed too, so a copied ".juvtemplate" or a hidden leftover would show up
    // as a difference.
    const QStringList before = QDir(templates).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(ServerAppController::openFile(path), copy);
    const QStringList after = QDir(templates).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (copy != Copy::Copied) {
        QCOMPARE(after, before);
        return;
    }
    // entryList sorts by name, so this holds only while the new name sorts after whatever was
    // there before.
    QCOMPARE(after, before + QStringList{name});
    QFile copied(QDir(templates).filePath(name + QStringLiteral("/Resources/template.html")));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("<html></html>"));
    // The same name again is answered NO and leaves the first copy alone.
    QCOMPARE(ServerAppController::openFile(path), Copy::NameInUse);
    QCOMPARE(QDir(templates).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), after);
}

// Changes the rules and the client list in memory, removes both files and lets the quit write them
// again. Their existence afterwards then proves that the quit wrote them.
void TestServerAppController::quitWritesRulesThenClients()
{
    ServerProgram program;
    auto dee = std::make_shared<JUVPermissionUserSetting>();
    JUVPermissionsManager &rules = JUVPermissionsManager::sharedPermissionsManager();
    rules.setPermissionUserSettings({dee});
    dee->setRulesDictionary({{JUVPermissionsManager::ruleKeys().first(), true}});
    ClientList::sharedInstance().setLastProjectNumber(QStringLiteral("4711"));
    const QString rulesPath = QDir(JUVPermissionsManager::savePath()).filePath(JUVPermissionsManager::FileName);
    QFile::remove(rulesPath);
    QFile::remove(ClientList::filePath());
    program.controller.applicationWillTerminate();
    const QFileInfo rulesFile(rulesPath);
    const QFileInfo clientsFile(ClientList::filePath());
    QVERIFY(rulesFile.exists());
    QVERIFY(clientsFile.exists());
    // Equal times are allowed, because two quick writes can fall within one step of the file
    // system's clock.
    QVERIFY(rulesFile.lastModified() <= clientsFile.lastModified());
    // Once only.
    QFile::remove(ClientList::filePath());
    // With the client file removed, a second call that wrote again would bring it back.
    program.controller.applicationWillTerminate();
    QVERIFY(!QFileInfo::exists(ClientList::filePath()));
    // Dropping the shared manager forces the rules to be loaded again, so the count of 1 comes
    // from the saved file.
    JUVPermissionsManager::resetSharedPermissionsManager();
    QCOMPARE(JUVPermissionsManager::sharedPermissionsManager().permissionUserSettings().size(), 1);
}

void TestServerAppController::backupAndRestore()
{
    ServerProgram program;
    QTemporaryDir backups;
    const QString archive = backups.filePath(QStringLiteral("monday.juvobackup"));
    // True here means the backup was accepted, not that it is complete; the window closing marks
    // the end, and only then is the archive looked for.
    QVERIFY(program.controller.backupToPath(archive));
    const QPointer<QWidget> progress = progressWindow();
    QVERIFY(progress);
    QTRY_VERIFY(!progress->isVisible());
    QVERIFY(QFileInfo::exists(archive));
    QVERIFY(program.alerts.alerts.isEmpty());

    // Ann is removed after the backup, so her return can only be the work of the restore.
    program.controller.clientList()->deleteEntries({program.ann});
    QCOMPARE(program.shown(), QStringList{QStringLiteral("All Clients")});
    QVERIFY(program.controller.restoreFromPath(archive, false));
    // Checked without running the event loop in between, so the window must be up by the time
    // restoreFromPath returns.
    QVERIFY(progress->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 20'000);
    // The restored list is the outline's.
    QCOMPARE(program.shown(), (QStringList{QStringLiteral("All Clients"), QStringLiteral("Lee, Ann")}));
    QVERIFY(program.alerts.alerts.isEmpty());
}

void TestServerAppController::failuresAreShown_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("title");

    // The path has no leading folder, and the failure must arrive as an alert just as one from a
    // bad archive does.
    QTest::newRow("a backup to a relative path") << false << QStringLiteral("Backup Failed");
    QTest::newRow("a restore from a file that is no backup") << true << QStringLiteral("Restore Failed");
}

void TestServerAppController::failuresAreShown()
{
    QFETCH(bool, restore);
    QFETCH(QString, title);
    ServerProgram program;
    QTemporaryDir backups;
    const QString garbage = backups.filePath(QStringLiteral("garbage.juvobackup"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an archive");
    // Closing flushes the text, so the restore reads the full contents and not an empty file.
    file.close();
    if (restore)
        program.controller.restoreFromPath(garbage, false);
    else
        program.controller.backupToPath(QStringLiteral("relative.juvobackup"));
    const QPointer<QWidget> progress = progressWindow();
    // The alert may come after the call has returned, so it is polled for. Exactly one is
    // expected, and its recorded text begins with the title followed by " / ".
    QTRY_COMPARE_WITH_TIMEOUT(program.alerts.alerts.size(), 1, 20'000);
    QVERIFY(program.alerts.alerts.first().startsWith(title + QStringLiteral(" / ")));
    QVERIFY(progress && !progress->isVisible());
    // Nothing of the stored list was lost.
    QCOMPARE(program.shown(), (QStringList{QStringLiteral("All Clients"), QStringLiteral("Lee, Ann")}));
}

// Starts the built program with a home folder and port of its own, ends it with SIGTERM and
// expects an orderly exit that leaves the client file behind.
void TestServerAppController::runsAndQuitsOnSignals()
{
    QTemporaryDir home;
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    QProcess server;
    server.setProcessEnvironment(programEnvironment(home));
    // The program's output goes straight to the test's own, where it helps explain a failed start.
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QStringLiteral(JUVO_SERVER_PROGRAM), {QStringLiteral("--port"), QString::number(base)});
    QVERIFY(server.waitForStarted());
    // Both waits must pass before the signal is sent. Until the program catches SIGTERM the
    // default action would end it at once, and the exit would count as a crash; waiting for the
    // port makes sure it is fully serving.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(server.processId(), SIGTERM), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(acceptsConnections(base), 20'000);
    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(20'000));
    // NormalExit shows the program returned by itself after the signal; being killed by it would
    // give CrashExit.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    // Written at quit.
    QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("data/ZYR Software/Juvo/") + ClientList::FileName)));
}

// Supplies main with an application object. The moc output included below is needed because both
// Q_OBJECT classes are declared in a source file and not in a header.
QTEST_MAIN(TestServerAppController)
#include "tst_serverappcontroller.moc"
