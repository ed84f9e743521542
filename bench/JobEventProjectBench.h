#pragma once

#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "transfer/clients/ClientSpec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWidget>

#include "DataFolderBench.h"

#include <cstdio>
#include <functional>
#include <memory>

// The job event list of one project of 10,000 job events (100 groups of 20 children and
// 8,000 top-level events) as the user meets it: a data folder of one client holding the
// project, served by the in-process service, the client list, the project list and the job
// event list over the client connection, the project chosen.
namespace JobEventProjectBench {

constexpr int Groups = 100;
constexpr int Children = 20;
constexpr int TopLevel = 8000;

// The data folder; it goes with the process.
struct Folder
{
    QTemporaryDir root;
    QString projectFile;

    Folder()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, root.filePath(QStringLiteral("Contacts")));
        AddressBook::resetSharedAddressBook();
        QDir().mkpath(Project::projectSavePath());
        AddressBook &book = ClientAddressBook::book();
        const ContactGroup group = book.addGroup(ClientAddressBook::GroupName);
        ContactCard person;
        person.lastName = QStringLiteral("Smith");
        book.addPerson(person);
        book.addMember(group.uniqueId, person.uniqueId);
        ClientPtr client = Client::initWithAddressBookRecord(person);
        client->setClientAvailable(true);
        {
            Project project;
            project.setProjectName(QStringLiteral("Website"));
            project.setClientIdentifier(client->uniqueIdentifier());
            fillWithEvents(project, Groups, Children, TopLevel);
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

// Runs the event loop until done, for five minutes at most; whether it is done.
inline bool waitFor(const std::function<bool()> &done)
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
        if (!waitFor([this] { return showsAll(); })) {
            std::fprintf(stderr, "the list shows %d events\n", list->countOfJobEvents());
            return;
        }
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
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;

    void paint() { list->outlineView()->viewport()->grab(); }
    bool showsAll() const { return list->countOfJobEvents() == Groups + TopLevel; }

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
};

} // namespace JobEventProjectBench
