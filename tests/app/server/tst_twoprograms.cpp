#include "../DesktopTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "app/client/JuvoProgram.h"
#include "app/server/ClientListController_Server.h"
#include "app/server/JUVFirstRunController_Server.h"
#include "app/server/JuvoServerProgram.h"
#include "app/server/ServerAdminController.h"
#include "app/server/ServerAppController.h"
#include "app/server/ToDoAdminController.h"
#include "app/server/ToDoController_Server.h"
#include "controls/lists/Server_ClientsTableView.h"
#include "model/clients/ClientList.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/todos/ToDoController.h"
#include "shell/main/AppController.h"
#include "shell/registry/PaneRegistry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QWizard>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// Both programs as a user meets them: juvo-server and juvo --network each in a process of
// its own, under an X server and a D-Bus session of the test's own, each with its own home.
// The same executable runs each program through its start-up function (JuvoServerProgram::run,
// JuvoProgram::run) and, inside it, what the user does there; the test between them reads
// what each says on its standard output.

using namespace DesktopTest;

namespace {

const char AsServer[] = "--as-server";
const char AsClient[] = "--as-client";

// Every text an item view of the program shows in its first column, members included.
QStringList shownTexts()
{
    QStringList texts;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view || !view->model() || !view->isVisible())
            continue;
        const QAbstractItemModel &model = *view->model();
        QList<QModelIndex> parents{QModelIndex()};
        while (!parents.isEmpty()) {
            const QModelIndex parent = parents.takeFirst();
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                texts.append(index.data().toString());
                if (model.hasChildren(index))
                    parents.append(index);
            }
        }
    }
    return texts;
}

// --- In the server's process

QString s_listedArgument;

// The administrator picks Ann in the outline, lets connected users use the server's to-dos
// and adds one to her project, the one her user made.
void addServerToDo(ServerAppController &server)
{
    ServerAdminController &administration = *server.administration();
    administration.openWindow();
    administration.showPane(ServerAdminController::ToDoPane);
    QAbstractItemView &outline = *server.clientList()->outlineView();
    const QModelIndexList ann
        = outline.model()->match(outline.model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Lee, Ann"), 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (ann.isEmpty())
        return say(QStringLiteral("todo failed: no Ann in the outline"));
    outline.selectionModel()->select(ann.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ToDoController_Server &list = administration.toDoPane()->toDoList();
    if (!list.storedProject())
        return say(QStringLiteral("todo failed: no project of Ann's"));
    administration.toDoOption()->setChecked(true);
    list.addToDo();
    list.closePopupInspector();
    const ProjectToDoSpecPtr added = list.selectedToDoSpec();
    if (!added || !list.toDoWithId(added->uniqueIdentifier(), QStringLiteral("Call Ann"), QStringLiteral("name"), list.storedProject()->uniqueIdentifier()))
        return say(QStringLiteral("todo failed: not added"));
    grabWindow(administration.window(), QStringLiteral("programs-server-todos"));
    say(QStringLiteral("todo added"));
}

void serverScenario()
{
    QTimer::singleShot(0, qApp, [] {
        ServerAppController *server = ServerAppController::sharedInstance();
        say(QStringLiteral("listening %1").arg(ServerController::sharedInstance().currentPort()));
        // After a restart: what the stored client list holds, and whether the first run
        // and the option were kept.
        if (s_listedArgument == QStringLiteral("list")) {
            QTimer::singleShot(500, qApp, [server] {
                for (const ClientEntryPtr &entry : ClientList::sharedInstance().clients()) {
                    say(QStringLiteral("stored %1").arg(entry->clientName()));
                    const auto client = std::dynamic_pointer_cast<Client>(entry);
                    if (!client || !client->loadProjects())
                        continue;
                    for (const ProjectPtr &project : client->projects()) {
                        for (const JobEventPtr &event : project->jobEvents())
                            say(QStringLiteral("timed %1").arg(event->hours() * 3600 + event->minutes() * 60 + event->seconds()));
                    }
                }
                say(QStringLiteral("first run %1").arg(server->firstRun().isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")));
                say(QStringLiteral("option %1").arg(Defaults::standard().integerForKey(QStringLiteral("usersUseCustomJobEventsState"))));
                say(QStringLiteral("listed"));
            });
            return;
        }
        QTimer::singleShot(500, qApp, [server] {
            // The first start runs the first run, finished as its user would.
            JUVFirstRunController_Server &assistant = server->firstRun();
            say(QStringLiteral("first run %1").arg(assistant.isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")));
            grabWindow(&assistant, QStringLiteral("programs-server-first-run"));
            assistant.button(QWizard::FinishButton)->click();
            server->clientList()->createClient({{QStringLiteral("firstName"), QStringLiteral("Ann")}, {QStringLiteral("lastName"), QStringLiteral("Lee")}});
            ServerAdminController &administration = *server->administration();
            administration.openWindow();
            administration.presetsOption()->click();
            grabWindow(administration.window(), QStringLiteral("programs-server-administration"));
            administration.window()->close();
            grabWindow(server->window(), QStringLiteral("programs-server-outline"));
            say(QStringLiteral("ready"));
        });
        onCommand([server](const QString &command) {
            if (command == QStringLiteral("add")) {
                server->clientList()->createClient({{QStringLiteral("firstName"), QStringLiteral("Bea")}, {QStringLiteral("lastName"), QStringLiteral("Roe")}});
                say(QStringLiteral("added"));
            } else if (command == QStringLiteral("todo")) {
                addServerToDo(*server);
            }
        });
    });
}

// --- In the client's process

QMainWindow *mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *main = qobject_cast<QMainWindow *>(window); main && main->isVisible())
            return main;
    }
    return nullptr;
}

// Selects the row that shows the text in a visible item view; false when none does.
bool selectShown(const QString &text)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view || !view->model() || !view->isVisible())
            continue;
        const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty()) {
            view->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

// The user picks Ann, adds a project and times a job event of it for three seconds.
void timeAJobEvent()
{
    if (!selectShown(QStringLiteral("Lee, Ann")))
        return say(QStringLiteral("no Ann to pick"));
    QTimer::singleShot(1000, qApp, [] {
        auto *projects = dynamic_cast<ProjectListController *>(PaneRegistry::shared().pane(PaneRegistry::Role::ProjectList));
        projects->addNewProject();
        projects->closePopupInspector();
        QTimer::singleShot(1000, qApp, [] {
            auto *events = dynamic_cast<JobEventListController *>(PaneRegistry::shared().pane(PaneRegistry::Role::JobEventList));
            events->startTimer();
            grabWindow(mainWindow(), QStringLiteral("programs-network-client-timer"));
            QTimer::singleShot(3000, qApp, [events] {
                events->stopAllTimers();
                say(QStringLiteral("timed"));
            });
        });
    });
}

// The to-do list of Ann's project, chosen since the timer: the server's option and its
// to-do arrive as pushes.
void awaitServerToDo()
{
    auto *wait = new QTimer(qApp);
    const QDeadlineTimer deadline(20'000);
    QObject::connect(wait, &QTimer::timeout, qApp, [wait, deadline] {
        auto *toDos = dynamic_cast<ToDoController *>(PaneRegistry::shared().pane(PaneRegistry::Role::ToDoList));
        QStringList names;
        for (const ProjectToDoSpecPtr &toDo : toDos ? toDos->allToDos() : QList<ProjectToDoSpecPtr>())
            names.append(toDo->name());
        const bool uses = toDos && toDos->usesServerToDoItems();
        const bool seen = uses && names.contains(QStringLiteral("Call Ann"));
        if (!seen && !deadline.hasExpired())
            return;
        wait->stop();
        if (!seen)
            return say(QStringLiteral("todo missing: option %1, to-dos %2").arg(uses).arg(names.join(u',')));
        grabWindow(mainWindow(), QStringLiteral("programs-network-client-server-todo"));
        say(QStringLiteral("todo seen"));
    });
    wait->start(200);
}

// Takes the setup assistant through its pages as its user would, answering its question.
void finishSetupAssistant()
{
    static bool finished = false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *question = qobject_cast<QMessageBox *>(window); question && question->isVisible()) {
            question->defaultButton()->click();
            return;
        }
    }
    QWizard *assistant = nullptr;
    for (QWidget *window : windows) {
        if (window->objectName() == QStringLiteral("FirstRun") && window->isVisible())
            assistant = qobject_cast<QWizard *>(window);
    }
    if (finished || !assistant)
        return;
    QAbstractButton *finish = assistant->button(QWizard::FinishButton);
    if (finish->isVisible()) {
        say(QStringLiteral("assistant shown"));
        finished = true;
        // Outside the poll, which answers the question the finish asks meanwhile.
        QTimer::singleShot(0, finish, [finish] {
            finish->click();
            say(QStringLiteral("assistant finished"));
        });
    } else {
        assistant->button(QWizard::NextButton)->click();
    }
}

void clientScenario()
{
    auto *poll = new QTimer(qApp);
    static QStringList seen;
    QObject::connect(poll, &QTimer::timeout, qApp, [] {
        finishSetupAssistant();
        const QStringList shown = shownTexts();
        for (const QString &name : {QStringLiteral("Lee, Ann"), QStringLiteral("Roe, Bea")}) {
            if (shown.contains(name) && !seen.contains(name)) {
                seen.append(name);
                say(QStringLiteral("seen %1").arg(name));
                grabWindow(mainWindow(), QStringLiteral("programs-network-client-online-%1").arg(seen.size()));
            }
        }
    });
    poll->start(200);
    // Once the server is gone: the window as the user sees it offline.
    onCommand([](const QString &command) {
        if (command == QStringLiteral("timer"))
            return timeAJobEvent();
        if (command == QStringLiteral("todos"))
            return awaitServerToDo();
        if (command != QStringLiteral("offline"))
            return;
        auto *wait = new QTimer(qApp);
        QObject::connect(wait, &QTimer::timeout, qApp, [wait] {
            if (AppController::sharedInstance()->isConnected())
                return;
            wait->stop();
            grabWindow(mainWindow(), QStringLiteral("programs-network-client-offline"));
            say(QStringLiteral("offline"));
        });
        wait->start(200);
    });
}

int runAs(const QString &role, const QStringList &arguments)
{
    if (role == QLatin1String(AsServer)) {
        qAddPreRoutine(serverScenario);
        return runWithArguments(arguments, JuvoServerProgram::run);
    }
    qAddPreRoutine(clientScenario);
    return runWithArguments(arguments, JuvoProgram::run);
}

// --- The test

} // namespace

class TestTwoPrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientSeesTheServersEdits();
};

void TestTwoPrograms::clientSeesTheServersEdits()
{
    Desktop desktop;
    if (!desktop.start())
        QSKIP("no X server or D-Bus session could be started");
    QTemporaryDir serverHome;
    QTemporaryDir clientHome;
    const quint16 base = freeBasePort();
    QVERIFY(base);

    Program server(desktop, serverHome, QString::fromLatin1(AsServer), {QStringLiteral("juvo-server"), QStringLiteral("--port"), QString::number(base)});
    const std::optional<QString> port = server.waitFor(QStringLiteral("listening"));
    QVERIFY2(port && port->toUShort() != 0, qPrintable(server.lines.join(u'\n')));
    QCOMPARE(server.waitFor(QStringLiteral("first run")), QStringLiteral("shown"));
    QVERIFY(server.waitFor(QStringLiteral("ready")));

    // The client's user met the server before: its address, and its certificate trusted.
    {
        Defaults settings(clientHome.filePath(QStringLiteral("config/ZYR Software/Juvo.plist")));
        settings.setValue(QStringLiteral("connectToRemoteServer"), true);
        settings.setValue(QStringLiteral("remoteIP"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("remotePort"), *port);
        QVERIFY(settings.synchronize());
        const TrustingUser user;
        const ScopedHook<NetTrustQuestion> answering(user);
        NetTrustStore trust(clientHome.filePath(QStringLiteral("config/ZYR Software/Trusted Services")));
        QVERIFY(netConnectToService(QStringLiteral("127.0.0.1"), port->toUShort(), trust, nullptr, 10'000));
    }

    Program client(desktop, clientHome, QString::fromLatin1(AsClient), {QStringLiteral("juvo"), QStringLiteral("--network")});
    // The client's user meets its setup assistant once connected.
    QVERIFY2(client.waitFor(QStringLiteral("assistant finished")), qPrintable(client.lines.join(u'\n')));
    QVERIFY2(client.lines.contains(QStringLiteral("seen Lee, Ann")) || client.waitFor(QStringLiteral("seen Lee, Ann")), qPrintable(client.lines.join(u'\n')));
    // An edit in the server's window reaches the connected client.
    server.process.write("add\n");
    QVERIFY(server.waitFor(QStringLiteral("added")));
    QVERIFY(client.waitFor(QStringLiteral("seen Roe, Bea")));

    // A job event timed in the client is kept by the server.
    client.process.write("timer\n");
    QVERIFY2(client.waitFor(QStringLiteral("timed")), qPrintable(client.lines.join(u'\n')));

    // The server's to-do pane: its option and a to-do added to Ann's project reach the client.
    server.process.write("todo\n");
    QVERIFY2(server.waitFor(QStringLiteral("todo added")), qPrintable(server.lines.join(u'\n')));
    client.process.write("todos\n");
    QVERIFY2(client.waitFor(QStringLiteral("todo seen")), qPrintable(client.lines.join(u'\n')));

    // The server goes; the client stays, offline.
    QVERIFY(server.quit());
    client.process.write("offline\n");
    QVERIFY(client.waitFor(QStringLiteral("offline")));
    QVERIFY(client.quit());
    {
        const Defaults settings(clientHome.filePath(QStringLiteral("config/ZYR Software/Juvo.plist")));
        QVERIFY(settings.boolForKey(QStringLiteral("SetupAssistantHasBeenDisplayedV4")));
        QVERIFY(settings.boolForKey(QStringLiteral("SetupAssistantHasBeenDisplayed")));
    }

    // Both clients are kept across a restart of the server.
    Program again(desktop, serverHome, QString::fromLatin1(AsServer),
                  {QStringLiteral("juvo-server"), QStringLiteral("--port"), QString::number(base), QStringLiteral("list")});
    QVERIFY(again.waitFor(QStringLiteral("listed")));
    QVERIFY(again.lines.contains(QStringLiteral("stored Lee, Ann")));
    QVERIFY(again.lines.contains(QStringLiteral("stored Roe, Bea")));
    const QStringList timed = again.lines.filter(QRegularExpression(QStringLiteral("^timed ")));
    QCOMPARE(timed.size(), 1);
    QVERIFY2(timed.first().mid(6).toInt() >= 2, qPrintable(timed.first()));
    // Its first run is not shown again; the option stays on.
    QVERIFY(again.lines.contains(QStringLiteral("first run hidden")));
    QVERIFY(again.lines.contains(QStringLiteral("option 1")));
    QVERIFY(again.quit());
}

int main(int argc, char **argv)
{
    if (argc >= 2 && (qstrcmp(argv[1], AsServer) == 0 || qstrcmp(argv[1], AsClient) == 0)) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (qstrcmp(argv[1], AsServer) == 0 && arguments.last() == QStringLiteral("list"))
            s_listedArgument = arguments.takeLast();
        return runAs(QString::fromLocal8Bit(argv[1]), arguments);
    }
    QApplication application(argc, argv);
    TestTwoPrograms test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoprograms.moc"
