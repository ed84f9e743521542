/*
 * Measures the classic invoice from stored data to saved document, with client and server in one
 * process. A single Served writes a client and its project to a temporary folder, empties the
 * model tables, starts the service on those files and waits for the client to arrive. The
 * benchmarks then fetch the invoice rows through the gateway and build the text or open a window
 * on them. They share that one project and run in the order they are registered, which matters
 * because saving changes it.
 */
#include "documents/classic/ClassicInvoiceText.h"
#include "documents/widgets/classic/ClassicInvoiceWindow.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// The classic invoice of a project of 2,000 events (about 60 pages), served by the
// in-process service: the window's opening to its first page painted (goal 1.5 s) beside
// the text's build alone, a keystroke on the last page repainted (goal 16 ms), and Save
// (goal 1 s).
namespace {

constexpr int Events = 2000;

struct Served
{
    Served()
    {
        // Both folders must be set before the address book is reset and anything is written, so
        // that the data lands under root.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, root.filePath(u"Contacts"_s));
        AddressBook::resetSharedAddressBook();
        QDir().mkpath(Project::projectSavePath());
        AddressBook &book = ClientAddressBook::book();
        const ContactGroup group = book.addGroup(ClientAddressBook::GroupName);
        ContactCard person;
        person.lastName = u"Smith"_s;
        person.emails.append({u"work"_s, u"smith@example.com"_s});
        book.addPerson(person);
        book.addMember(group.uniqueId, person.uniqueId);
        ClientPtr stored = Client::initWithAddressBookRecord(person);
        stored->setClientAvailable(true);
        {
            // The project lives only in this block and is written to disk before it goes. Its
            // identifier is kept in projectId, as the gateway is later asked by identifier.
            Project project;
            project.setProjectName(u"Website"_s);
            project.setClientIdentifier(stored->uniqueIdentifier());
            fillWithEvents(project, 0, 0, Events);
            project.writeProjectToDisk();
            stored->insertInProjectIds(project.uniqueIdentifier(), 0);
            projectId = project.uniqueIdentifier();
        }
        // The list is loaded before the client is inserted, so the new client is added to the
        // loaded list and written with it.
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        list.insertInClients(stored, -1);
        list.setVersionNumber(ClientList::HighestVersionNumber);
        list.writeToDisk();
        book.save();
        // Client, project and contacts are on disk by now. Emptying the tables makes the service
        // start from the files and not from objects left over from this setup.
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        QElapsedTimer limit;
        limit.start();
        // The request is repeated until it returns true and a client is listed. Both ends run in
        // this process, so events must be handled between tries. After 60 seconds the wait ends,
        // client stays null and open() returns null.
        while ((!NetClientController::sharedInstance().requestAllClients() || clients->nonGroupClients().isEmpty()) && limit.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!clients->nonGroupClients().isEmpty())
            client = clients->nonGroupClients().first();
    }

    // Takes things down in the reverse of their setup: the list controller, the network client,
    // the server, then the model tables.
    ~Served()
    {
        clients.reset();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        emptyModelTables();
    }

    // The project's invoice rows as the Projects menu's command reads them.
    std::shared_ptr<ProjectSpec> invoiceRows() const
    {
        const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
        const auto projects = gateway.projectSpecsForInvoiceFromProjects({gateway.projectForProjectWithId(projectId)});
        return projects && !projects->isEmpty() ? projects->first() : nullptr;
    }

    // Fetches the rows anew at each call. The caller owns the window, and gets null when the rows
    // or the client are missing.
    ClassicInvoiceWindow *open() const
    {
        const auto rows = invoiceRows();
        return rows && client ? ClassicInvoiceWindow::openInvoiceForClient(*client, rows, ClassicInvoiceWindow::invoiceEvents(*rows)) : nullptr;
    }

    QTemporaryDir root;
    QString projectId;
    // Created before the constructor's body runs, so it already exists when the clients are
    // requested.
    std::unique_ptr<ClientListController> clients = std::make_unique<ClientListController>();
    std::shared_ptr<ClientSpec> client;
};

Served &served()
{
    static Served instance;
    return instance;
}

void BM_ClassicTextBuild(benchmark::State &state)
{
    const auto rows = served().invoiceRows();
    if (!rows) {
        state.SkipWithError("no project");
        return;
    }
    // Rows and events are fetched once, outside the timer, so only the text's construction and
    // build are measured, each time into a new document.
    const QList<std::shared_ptr<JobEventGroupSpec>> events = ClassicInvoiceWindow::invoiceEvents(*rows);
    for (auto _ : state) {
        QTextDocument document;
        QElapsedTimer timer;
        timer.start();
        ClassicInvoiceText text(document, ClassicInvoiceWindow::shippedTemplate(), rows);
        text.build(events, served().client->uniqueIdentifier());
        recordTime(state, u"build"_s, timer);
    }
}
BENCHMARK(BM_ClassicTextBuild)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ClassicFirstPage(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        // The timer starts before open(), so fetching the rows counts as part of the opening.
        timer.start();
        std::unique_ptr<ClassicInvoiceWindow> window(served().open());
        if (!window) {
            state.SkipWithError("no window");
            return;
        }
        // Grabbing the viewport paints it at once, without the window being shown. Counting the
        // pages and destroying the window come after the time is taken.
        window->textView()->viewport()->grab();
        recordTime(state, u"first page"_s, timer);
        state.counters["pages"] = window->numberOfPages();
    }
}
BENCHMARK(BM_ClassicFirstPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ClassicKeystrokeOnLastPage(benchmark::State &state)
{
    std::unique_ptr<ClassicInvoiceWindow> window(served().open());
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    QTextEdit *view = window->textView();
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
    // Paints the last page once before the loop, so the first keystroke doesn't pay for the scroll
    // and the first painting.
    view->viewport()->grab();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_s);
        // sendEvent returns only after the view has handled the key, so the grab that follows
        // paints the new letter. The window is kept for all 60 keystrokes, and the text grows by
        // one x each time.
        QApplication::sendEvent(view, &press);
        view->viewport()->grab();
        recordTime(state, u"keystroke"_s, timer);
    }
}
BENCHMARK(BM_ClassicKeystrokeOnLastPage)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// Last: the save bills the events.
void BM_ClassicSave(benchmark::State &state)
{
    std::unique_ptr<ClassicInvoiceWindow> window(served().open());
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!window->save(&error))
            state.SkipWithError(qPrintable(error));
        recordTime(state, u"save"_s, timer);
    }
}
// One iteration only, since a second save would meet events that are already billed.
BENCHMARK(BM_ClassicSave)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform must be chosen before the application is created. A value already in the
    // environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        // These names must match the ones given to recordTime. The times are in seconds, so 0.016
        // prints as 16.00 ms.
        for (const QString &name : {u"build"_s, u"first page"_s, u"keystroke"_s, u"save"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
    });
}
