#include "../DesktopTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "app/client/JuvoProgram.h"
#include "app/server/ClientListController_Server.h"
#include "app/server/JUVFirstRunController_Server.h"
#include "app/server/JuvoServerProgram.h"
#include "app/server/ServerAdminController.h"
#include "app/server/ServerAppController.h"
#include "app/server/ServerClientOutlineModel.h"
#include "controls/lists/Server_ClientsTableView.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "panes/jobevents/JobEventPasteboard.h"
#include "shell/sheets/ContactCardEditor.h"
#include "transfer/ValueCopies.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QWizard>

// The commands of the server program's windows as its user meets them: juvo-server in a
// process of its own under an X server of the test's own, and beside it a small program of
// the same desktop that puts job events on the clipboard as the client's job event list
// copies them (or bytes that only pretend to be some). The server pastes them as its
// presets from its Edit menu, shows and edits a client's card, shows the clients' pictures,
// and asks to import the former product's projects with and without their data file.

using namespace DesktopTest;

namespace {

const char AsServer[] = "--as-server";
const char AsCopier[] = "--as-copier";

// --- In the server's process

// What the next alert is answered with, and the step whose grabs it belongs to.
QString s_answer = QStringLiteral("OK");
QString s_step = QStringLiteral("start");

QString slug(const QString &text)
{
    return text.toLower().replace(u' ', u'-');
}

// Tells and answers every alert the server shows, grabbed as the user sees it.
void answerAlerts()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [] {
        static bool busy = false;
        if (busy)
            return;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            busy = true;
            box->setProperty("answered", true);
            say(QStringLiteral("alert %1|%2").arg(box->text(), box->informativeText()));
            grabWindow(box, QStringLiteral("server-commands-%1-%2").arg(s_step, slug(box->text())));
            QAbstractButton *chosen = box->defaultButton();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == s_answer)
                    chosen = button;
            }
            chosen->click();
            busy = false;
        }
    });
    poll->start(150);
}

QAction *command(ServerAppController &server, const QString &name)
{
    return server.window()->findChild<QAction *>(name);
}

bool selectClient(ServerAppController &server, const QString &name)
{
    QAbstractItemView &outline = *server.clientList()->outlineView();
    const QModelIndexList found = outline.model()->match(outline.model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    outline.selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

ContactCardEditor *shownCard(ServerAppController &server)
{
    for (ContactCardEditor *editor : server.window()->findChildren<ContactCardEditor *>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

QByteArray redPicture()
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return data;
}

// Ann with a picture on her card, Bea without, and Kim of the former product's data, whom
// no card names.
void addClients(ServerAppController &server)
{
    ClientListController_Server &clients = *server.clientList();
    const ClientPtr ann = clients.createClient({{QStringLiteral("firstName"), QStringLiteral("Ann")}, {QStringLiteral("lastName"), QStringLiteral("Lee")}});
    std::optional<ContactCard> card = ann ? ClientAddressBook::book().personForUniqueId(ann->uniqueIdentifier()) : std::nullopt;
    if (!card)
        return say(QStringLiteral("failed: no card of Ann's"));
    card->imageData = redPicture();
    if (!ClientAddressBook::book().updatePerson(*card) || !ClientAddressBook::book().save() || !clients.saveCard(ann, *card))
        return say(QStringLiteral("failed: Ann's picture not kept"));
    clients.createClient({{QStringLiteral("firstName"), QStringLiteral("Bea")}, {QStringLiteral("lastName"), QStringLiteral("Roe")}});
    auto kim = std::make_shared<Client>();
    kim->setUniqueIdentifier(QStringLiteral("CLIENT-1"));
    kim->setFirstName(QStringLiteral("Kim"));
    kim->setLastName(QStringLiteral("Acme"));
    kim->setClientAvailable(true);
    ClientList &list = ClientList::sharedInstance();
    list.insertInClients(kim, list.numberOfClients());
    list.writeToDisk();
}

// How often the desktop told the server of another program's copy, and how many of those
// were pasted.
int s_copiesTold = 0;
int s_copiesPasted = 0;

void paste(ServerAppController &server)
{
    s_step = QStringLiteral("paste");
    // A user's Paste comes after the desktop told of the copy, and with the X server's time of
    // the key or click; a command read from the test's pipe may come before both, and the
    // copying program refuses a request older than its copy.
    QDeadlineTimer told(20'000);
    while (s_copiesTold == s_copiesPasted && !told.hasExpired())
        QTest::qWait(20);
    s_copiesPasted = s_copiesTold;
    command(server, QStringLiteral("paste"))->trigger();
    QStringList names;
    for (const JobEventPtr &preset : CustomJobEvents::customJobEvents())
        names.append(preset->jobEventName());
    ServerAdminController &administration = *server.administration();
    if (administration.window() && administration.window()->isVisible()) {
        say(QStringLiteral("pane %1").arg(administration.currentPane()));
        grabWindow(administration.window(), QStringLiteral("server-commands-pasted-presets"));
        administration.window()->close();
    }
    say(QStringLiteral("presets %1").arg(names.join(u',')));
}

void showCard(ServerAppController &server, bool edit)
{
    if (!selectClient(server, QStringLiteral("Lee, Ann")))
        return say(QStringLiteral("card failed: no Ann"));
    const ClientEntryPtr ann = server.clientList()->selectedEntries().value(0);
    QAction *item = command(server, edit ? QStringLiteral("editInAddressBook") : QStringLiteral("openInAddressBook"));
    if (!item->isEnabled())
        return say(QStringLiteral("card failed: disabled"));
    item->trigger();
    ContactCardEditor *editor = shownCard(server);
    if (!editor)
        return say(QStringLiteral("card failed: none shown"));
    QLineEdit &lastName = *editor->field(QStringLiteral("lastName"));
    if (!edit) {
        grabWindow(editor, QStringLiteral("server-commands-show-card"));
        say(QStringLiteral("card %1 %2").arg(lastName.isReadOnly() ? QStringLiteral("read-only") : QStringLiteral("editable"), lastName.text()));
        editor->reject();
        return;
    }
    lastName.setText(QStringLiteral("Leeds"));
    grabWindow(editor, QStringLiteral("server-commands-edit-card"));
    editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    const std::optional<ContactCard> stored = ClientAddressBook::book().personForUniqueId(ann->uniqueIdentifier());
    const QModelIndex shown = server.clientList()->model()->indexOf(ann.get());
    say(QStringLiteral("card saved %1|%2").arg(shown.data().toString(), stored ? stored->lastName : QString()));
}

// Per row: whether it shows a picture, and whether that is the card's red one.
void pictures(ServerAppController &server)
{
    const ServerClientOutlineModel &model = *server.clientList()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, ServerClientOutlineModel::NameColumn);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QImage image = icon.pixmap(Server_ClientsTableView::RowHeight).toImage();
        const bool red = !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == QColor(Qt::red);
        say(QStringLiteral("picture %1|%2")
                .arg(index.data().toString(),
                     image.isNull() ? QStringLiteral("none")
                         : red      ? QStringLiteral("card")
                                    : QStringLiteral("kind")));
    }
    grabWindow(server.window(), QStringLiteral("server-commands-outline"));
    say(QStringLiteral("pictures told"));
}

void importProjects(ServerAppController &server, const QString &answer)
{
    s_step = answer.isEmpty() ? QStringLiteral("import-none") : QStringLiteral("import");
    s_answer = answer.isEmpty() ? QStringLiteral("OK") : answer;
    command(server, QStringLiteral("importOldProjects"))->trigger();
    const auto kim = std::dynamic_pointer_cast<Client>(Client::clientForId(QStringLiteral("CLIENT-1")));
    QStringList names;
    if (kim && kim->loadProjects()) {
        for (const ProjectPtr &project : kim->projects())
            names.append(project->projectName());
    }
    say(QStringLiteral("projects %1").arg(names.join(u',')));
}

void serverScenario()
{
    QTimer::singleShot(0, qApp, [] {
        ServerAppController *server = ServerAppController::sharedInstance();
        answerAlerts();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp, [] { ++s_copiesTold; });
        QTimer::singleShot(500, qApp, [server] {
            // The first start's window, finished as its user would.
            JUVFirstRunController_Server &assistant = server->firstRun();
            if (assistant.isVisible())
                assistant.button(QWizard::FinishButton)->click();
            addClients(*server);
            say(QStringLiteral("ready"));
        });
        onCommand([server](const QString &line) {
            if (line == QStringLiteral("paste"))
                paste(*server);
            else if (line == QStringLiteral("show"))
                showCard(*server, false);
            else if (line == QStringLiteral("edit"))
                showCard(*server, true);
            else if (line == QStringLiteral("pictures"))
                pictures(*server);
            else if (line.startsWith(QStringLiteral("import")))
                importProjects(*server, line.mid(6).trimmed());
        });
    });
}

// --- In the copying program's process

QList<JobEventGroupSpecPtr> copiedJobEvents()
{
    const JobEventPtr review = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    review->setJobEventName(QStringLiteral("Design review"));
    review->setJobEventRate(85);
    const JobEventPtr phase = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    phase->setJobEventName(QStringLiteral("Phase"));
    const JobEventPtr sketch = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    sketch->setJobEventName(QStringLiteral("Sketch"));
    phase->insertInChildren(sketch, 0);
    return {jobEventSpec(*review), jobEventSpec(*phase)};
}

int runCopier(int argc, char **argv)
{
    QApplication application(argc, argv);
    JuvoProgram::quitOnSignals();
    onCommand([](const QString &line) {
        if (line == QStringLiteral("copy")) {
            const QList<JobEventGroupSpecPtr> events = copiedJobEvents();
            QString text;
            for (const JobEventGroupSpecPtr &event : events)
                text += JobEventPasteboard::textLine(*event);
            QGuiApplication::clipboard()->setMimeData(JobEventPasteboard::mimeData(events, text));
        } else if (line == QStringLiteral("pretend")) {
            // Our type, with bytes that are no job event copies.
            auto *data = new QMimeData;
            data->setData(JobEventPasteboard::MimeType, QByteArray("JUVOJOBEVENTS") + QByteArray(4096, 'z'));
            QGuiApplication::clipboard()->setMimeData(data);
        }
        say(QStringLiteral("copied"));
    });
    say(QStringLiteral("started"));
    return QApplication::exec();
}

} // namespace

class TestServerCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsOfTheServersWindows();
};

void TestServerCommands::commandsOfTheServersWindows()
{
    Desktop desktop;
    if (!desktop.start())
        QSKIP("no X server or D-Bus session could be started");
    QTemporaryDir serverHome;
    QTemporaryDir copierHome;
    const quint16 base = freeBasePort();
    QVERIFY(base);
    const QString formerData = serverHome.filePath(QStringLiteral("data/ZYR Software/Tovak Data"));

    Program server(desktop, serverHome, QString::fromLatin1(AsServer), {QStringLiteral("juvo-server"), QStringLiteral("--port"), QString::number(base)});
    QVERIFY2(server.waitFor(QStringLiteral("ready")), qPrintable(server.lines.join(u'\n')));
    QVERIFY2(!server.lines.filter(QStringLiteral("failed")).size(), qPrintable(server.lines.join(u'\n')));
    Program copier(desktop, copierHome, QString::fromLatin1(AsCopier), {QStringLiteral("juvo-copier")});
    QVERIFY(copier.waitFor(QStringLiteral("started")));

    // Job events copied by another program become the server's presets, shown where they
    // are shared and edited.
    QVERIFY(copier.ask(QStringLiteral("copy"), QStringLiteral("copied")));
    QVERIFY2(server.ask(QStringLiteral("paste"), QStringLiteral("presets")) == QStringLiteral("Design review,Phase"), qPrintable(server.lines.join(u'\n')));
    QVERIFY(server.lines.contains(QStringLiteral("pane %1").arg(ServerAdminController::JobEventsPane)));
    QVERIFY(server.lines.filter(QStringLiteral("alert")).isEmpty());
    QVERIFY(QFileInfo::exists(serverHome.filePath(QStringLiteral("data/ZYR Software/Juvo/Custom Job Events.plist"))));

    // Bytes that only pretend to be job events are refused and change nothing.
    QVERIFY(copier.ask(QStringLiteral("pretend"), QStringLiteral("copied")));
    QCOMPARE(server.ask(QStringLiteral("paste"), QStringLiteral("presets")), QStringLiteral("Design review,Phase"));
    QVERIFY2(server.lines.contains(QStringLiteral("alert Custom Job Events|The job events on the clipboard cannot be read. No preset was added.")),
             qPrintable(server.lines.join(u'\n')));

    // Ann's card: shown read-only, then edited, the outline following.
    QCOMPARE(server.ask(QStringLiteral("show"), QStringLiteral("card")), QStringLiteral("read-only Lee"));
    QCOMPARE(server.ask(QStringLiteral("edit"), QStringLiteral("card saved")), QStringLiteral("Leeds, Ann|Leeds"));

    // The card's picture for Ann, a picture of the kind for the others.
    QVERIFY(server.ask(QStringLiteral("pictures"), QStringLiteral("pictures told")));
    QVERIFY2(server.lines.contains(QStringLiteral("picture Leeds, Ann|card")), qPrintable(server.lines.join(u'\n')));
    for (const QString &row : {QStringLiteral("All Clients"), QStringLiteral("Roe, Bea"), QStringLiteral("Acme, Kim")})
        QVERIFY2(server.lines.contains(QStringLiteral("picture %1|kind").arg(row)), qPrintable(server.lines.join(u'\n')));

    // Without the former product's data: told there is nothing to import.
    QVERIFY(!QFileInfo::exists(formerData));
    QCOMPARE(server.ask(QStringLiteral("import"), QStringLiteral("projects")), QString());
    QVERIFY(server.lines.contains(QStringLiteral("alert Import|There are no projects of an earlier version of Tovak to import.")));

    // With it: asked, then Kim's projects imported and the one of a client gone listed.
    QDir().mkpath(QFileInfo(formerData).path());
    QVERIFY(QFile::copy(QStringLiteral(JUVO_MODEL_TEST_DATA "/former/Tovak Data"), formerData));
    QCOMPARE(server.ask(QStringLiteral("import OK"), QStringLiteral("projects")), QStringLiteral("Garden,Shed"));
    QVERIFY(server.lines.contains(QStringLiteral("alert Import|Do you want to automatically import projects from an earlier version of Tovak?")));
    QVERIFY(!server.lines.filter(QStringLiteral("alert Projects Not Imported|")).filter(QStringLiteral("Fence")).isEmpty());

    QVERIFY(copier.quit());
    QVERIFY(server.quit());
}

int main(int argc, char **argv)
{
    if (argc >= 2 && (qstrcmp(argv[1], AsServer) == 0 || qstrcmp(argv[1], AsCopier) == 0)) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (qstrcmp(argv[1], AsCopier) == 0)
            return runWithArguments(arguments, runCopier);
        qAddPreRoutine(serverScenario);
        return runWithArguments(arguments, JuvoServerProgram::run);
    }
    QApplication application(argc, argv);
    TestServerCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servercommands.moc"
