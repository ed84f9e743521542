#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "spec/clients/ClientSpec.h"
#include "spec/jobevents/RunningTimerRegistry.h"
#include "spec/jobevents/TimedJobEventSpec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWidget>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

// Editing the job event list of one project of 10,000 job events (100 groups of 20
// children and 8,000 top-level events) against the in-process service: a timer started
// from the list until the running copy shows and the service's event runs, and on until
// the service has written the start to disk; 1,000
// copied events pasted, and 1,000 deleted and the deletion undone, each until the outline
// is painted, arriving as one batch of pushes. Goals: 100 ms for the start, 1 s for each
// of the others.
namespace {

constexpr int Groups = 100;
constexpr int Children = 20;
constexpr int TopLevel = 8000;
constexpr int Many = 1000;

JobEventPtr madeEvent(int type, int number)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(u"Job event %1"_s.arg((number * 7919) % 10007));
    event->setJobEventRate(40.0 + number % 60);
    event->setJobEventStartDate(QDateTime(QDate(2009, 1, 1), QTime(9, 0)).addSecs(qint64(number % 4000) * 3600));
    return event;
}

// A data folder of one client whose one project holds the events; it goes with the process.
struct Folder
{
    QTemporaryDir root;
    QString projectFile;

    Folder()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, root.filePath(u"Contacts"_s));
        AddressBook::resetSharedAddressBook();
        QDir().mkpath(Project::projectSavePath());
        AddressBook &book = ClientAddressBook::book();
        const ContactGroup group = book.addGroup(ClientAddressBook::GroupName);
        ContactCard person;
        person.lastName = u"Smith"_s;
        book.addPerson(person);
        book.addMember(group.uniqueId, person.uniqueId);
        ClientPtr client = Client::initWithAddressBookRecord(person);
        client->setClientAvailable(true);
        {
            Project project;
            project.setProjectName(u"Website"_s);
            project.setClientIdentifier(client->uniqueIdentifier());
            int number = 0;
            for (int each = 0; each < Groups; ++each) {
                JobEventPtr parent = madeEvent(JobEventGroup::GroupType, number++);
                for (int child = 0; child < Children; ++child)
                    parent->insertInChildren(madeEvent(JobEventGroup::TimedType, number++), child);
                project.insertInJobEvents(parent, each);
            }
            for (int each = 0; each < TopLevel; ++each)
                project.insertInJobEvents(madeEvent(each % 3 == 0 ? JobEventGroup::FlatRateType : JobEventGroup::TimedType, number++), Groups + each);
            project.writeProjectToDisk();
            client->insertInProjectIds(project.uniqueIdentifier(), 0);
            projectFile = QDir(Project::projectSavePath()).filePath(project.uniqueIdentifier() + u'.' + Project::FileExtension);
        }
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        list.insertInClients(client, -1);
        list.setVersionNumber(ClientList::HighestVersionNumber);
        list.writeToDisk();
        book.save();
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
    }
};

// Whether the service's own event runs its timer (the service is in process).
bool storedTimerRuns(const QString &identifier)
{
    const auto *stored = dynamic_cast<const TimedJobEvent *>(JobEventGroup::jobEventForId(identifier));
    return stored && stored->timerRunning();
}

bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 300'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Shown
{
    Shown()
    {
        static Folder folder;
        projectFile = folder.projectFile;
        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        if (!waitFor([this] { return NetClientController::sharedInstance().requestAllClients() && !clients->nonGroupClients().isEmpty(); })) {
            std::fprintf(stderr, "the client list did not arrive\n");
            return;
        }
        const auto client = clients->nonGroupClients().first();
        projects->setCurrentClients({client});
        if (!waitFor([this] { return projects->projects().size() == 1; })) {
            std::fprintf(stderr, "the project did not arrive\n");
            return;
        }
        view->resize(900, 700);
        view->show();
        projects->selectProject(projects->projects().first());
        if (!waitFor([this] { return list->countOfJobEvents() == Groups + TopLevel; })) {
            std::fprintf(stderr, "the list shows %d events\n", list->countOfJobEvents());
            return;
        }
        connect();
        ready = true;
    }
    ~Shown()
    {
        // The panes go before the service they listen to.
        sharedUndoStack().clear();
        delete view;
        list.reset();
        projects.reset();
        clients.reset();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        // The service's clients hold its projects: they go before the tables do at exit.
        emptyModelTables();
    }
    void connect()
    {
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, [this] { ++changes; });
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [this] { ++changes; });
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, [this] { ++changes; });
    }
    void paint() { list->outlineView()->viewport()->grab(); }
    // The top-level events of one kind, from the first after the groups on.
    void selectTopLevel(int count)
    {
        QItemSelection rows;
        const JobEventListModel *model = list->model();
        rows.select(model->index(Groups, 0), model->index(Groups + count - 1, 0));
        list->outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The shell's hooks, as the program installs them: the pushes of the list's events reach
    // it only when they name the project the list shows, which the hooks ask of the list.
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> installedHooks{shellHooks};
    std::unique_ptr<ClientListController> clients = std::make_unique<ClientListController>();
    std::unique_ptr<ProjectListController> projects = std::make_unique<ProjectListController>();
    std::unique_ptr<JobEventListController> list = std::make_unique<JobEventListController>();
    QPointer<QWidget> view = list->paneView();
    QString projectFile;
    // Whether the list shows the project's events.
    bool ready = false;
    // Outline changes: a whole new list, or rows put in or taken out one by one.
    int changes = 0;
};

std::unique_ptr<Shown> &shownSlot()
{
    static std::unique_ptr<Shown> instance;
    return instance;
}

// The list shown, or nothing when it could not be.
Shown *shown(benchmark::State &state)
{
    if (!shownSlot())
        shownSlot() = std::make_unique<Shown>();
    if (!shownSlot()->ready) {
        state.SkipWithError("the list did not show the project");
        return nullptr;
    }
    return shownSlot().get();
}

void BM_StartTimer(benchmark::State &state)
{
    Shown *shownList = shown(state);
    if (!shownList)
        return;
    Shown &list = *shownList;
    const JobEventListModel *model = list.list->model();
    int at = 0;
    for (auto _ : state) {
        // A timed event among the top-level ones.
        JobEventGroupSpecPtr event;
        for (int tries = 0; tries < 10 && (!event || event->jobEventType() != JobEventGroupSpec::TimedType); ++tries)
            event = model->item(model->index(Groups + (at++ * 37) % TopLevel, 0));
        if (!event || event->jobEventType() != JobEventGroupSpec::TimedType) {
            state.SkipWithError("no timed event among the rows");
            break;
        }
        const QString identifier = event->uniqueIdentifier();
        list.list->selectJobEvent(identifier);
        const QDateTime saved = QFileInfo(list.projectFile).lastModified();
        QElapsedTimer timer;
        timer.start();
        list.list->startTimer();
        const bool running = waitFor([&] {
            const TimedJobEventSpecPtr copy = RunningTimerRegistry::current().jobEventForId(identifier);
            return copy && copy->timerRunning() && storedTimerRuns(identifier);
        });
        list.paint();
        recordTime(state, u"timer start"_s, timer);
        const bool written = waitFor([&] { return QFileInfo(list.projectFile).lastModified() != saved; });
        recordTime(state, u"timer start saved"_s, timer);
        if (!running || !written)
            state.SkipWithError("the timer did not start, or the project was not saved");
        state.PauseTiming();
        list.list->stopAllTimers();
        waitFor([&] { return RunningTimerRegistry::current().runningTimers().isEmpty() && !storedTimerRuns(identifier); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartTimer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Paste(benchmark::State &state)
{
    Shown *shownList = shown(state);
    if (!shownList)
        return;
    Shown &list = *shownList;
    for (auto _ : state) {
        list.selectTopLevel(Many);
        list.list->copy();
        list.list->selectJobEvent(list.list->model()->item(list.list->model()->index(Groups, 0))->uniqueIdentifier());
        list.changes = 0;
        QElapsedTimer timer;
        timer.start();
        list.list->paste();
        list.paint();
        recordTime(state, u"paste"_s, timer);
        if (list.list->countOfJobEvents() != Groups + TopLevel + Many || list.changes != 1)
            state.SkipWithError("the pasted events did not arrive as one batch");
        // Back as it was.
        sharedUndoStack().undo();
        if (list.list->countOfJobEvents() != Groups + TopLevel)
            state.SkipWithError("the paste was not undone");
    }
}
BENCHMARK(BM_Paste)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_DeleteAndUndo(benchmark::State &state)
{
    Shown *shownList = shown(state);
    if (!shownList)
        return;
    Shown &list = *shownList;
    for (auto _ : state) {
        list.selectTopLevel(Many);
        list.changes = 0;
        QElapsedTimer timer;
        timer.start();
        list.list->deleteJobEvent();
        list.paint();
        recordTime(state, u"delete"_s, timer);
        if (list.list->countOfJobEvents() != Groups + TopLevel - Many || list.changes != 1)
            state.SkipWithError("the deletions did not arrive as one batch");
        list.changes = 0;
        timer.start();
        sharedUndoStack().undo();
        list.paint();
        recordTime(state, u"undo delete"_s, timer);
        if (list.list->countOfJobEvents() != Groups + TopLevel || list.changes != 1)
            state.SkipWithError("the undone deletions did not arrive as one batch");
    }
}
BENCHMARK(BM_DeleteAndUndo)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"timer start"_s, u"timer start saved"_s, u"paste"_s, u"delete"_s, u"undo delete"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        shownSlot().reset();
    });
}
