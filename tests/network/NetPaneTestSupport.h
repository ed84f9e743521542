/*
 * Stands in for the client's panes in tests: one object implements the pane interfaces, turns each
 * incoming push into a text line and appends it to a single list, so a test can check the order of
 * calls across panes as well as their arguments. Installing it through the scoped hooks at the end
 * routes the pushes here. The pushes don't change what the panes claim to show: the queries answer
 * from public fields that the test fills in beforehand. Small helpers build encrypted arguments
 * and client specs to push.
 */
#pragma once

#include "foundation/objects/NotificationCenter.h"
#include "model/accounts/AccountActivity.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectToDo.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientReceivers.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QStringList>

// Every pane the client's pushes reach, recording each call as one line
// "pane.operation(arguments)" with objects by identifier; the job event list shows the
// events of `shownJobEvents` and has `currentProject` as its project.
class RecordingPanes
    : public ClientListReceiver
    , public ProjectListReceiver
    , public JobEventListReceiver
    , public ToDoListReceiver
    , public FileCabinetReceiver
    , public EventLogReceiver
    , public BillingPaneReceiver
    , public TemplateLibraryReceiver
    , public PresetsReceiver
    , public ShellReceiver
    , public InterfaceHooks
{
public:
    // Tries one concrete type after another and returns the identifier of the first that matches,
    // because the pushes hand over objects through a common base pointer. A type that is to appear
    // by identifier in the recorded lines needs its own branch here.
    static QString id(const ArchivablePtr &object)
    {
        // A null object is recorded as "none", so pushes without an object can be recorded too.
        if (!object)
            return QStringLiteral("none");
        if (const auto *client = dynamic_cast<const ClientSpec *>(object.get()))
            return client->uniqueIdentifier();
        if (const auto *group = dynamic_cast<const ClientGroupSpec *>(object.get()))
            return group->uniqueIdentifier();
        if (const auto *project = dynamic_cast<const ProjectSpec *>(object.get()))
            return project->uniqueIdentifier();
        if (const auto *jobEvent = dynamic_cast<const JobEventGroupSpec *>(object.get()))
            return jobEvent->uniqueIdentifier();
        if (const auto *toDo = dynamic_cast<const ProjectToDoSpec *>(object.get()))
            return toDo->uniqueIdentifier();
        if (const auto *file = dynamic_cast<const AssociatedFile *>(object.get()))
            return file->uniqueIdentifier();
        if (const auto *jobTemplate = dynamic_cast<const JUVTemplate *>(object.get()))
            return jobTemplate->uniqueIdentifier();
        if (const auto *activity = dynamic_cast<const AccountActivity *>(object.get()))
            return activity->uniqueIdentifier();
        // A Project and a ProjectSpec with the same identifier give the same text, so a recorded
        // line doesn't tell which of the two was passed.
        if (const auto *project = dynamic_cast<const Project *>(object.get()))
            return project->uniqueIdentifier();
        if (const auto *modelToDo = dynamic_cast<const ProjectToDo *>(object.get()))
            return modelToDo->uniqueIdentifier();
        if (const auto *preset = dynamic_cast<const JobEventGroup *>(object.get()))
            return preset->uniqueIdentifier();
        // Log entries share one fixed word, so a list of three is recorded as "log,log,log": its
        // length can be checked, but not which entries it holds.
        if (dynamic_cast<const UserLogSpec *>(object.get()))
            return QStringLiteral("log");
        // A type without a branch above still leaves a trace instead of failing, but two such
        // objects look alike in the record.
        return QStringLiteral("object");
    }
    // A template because a list of pointers to a derived type doesn't convert to a list of
    // ArchivablePtr, while each of its elements does when passed to id().
    template<typename List>
    static QString ids(const List &objects)
    {
        QStringList names;
        for (const auto &object : objects)
            names.append(id(object));
        // Objects "a" and "b" give "a,b", and an empty list gives an empty string, so setting no
        // clients is recorded as "clients.setClients()".
        return names.join(u',');
    }
    void record(const QString &line) { calls.append(line); }

    void setClients(const QList<ArchivablePtr> &clients) override { record(QStringLiteral("clients.setClients(%1)").arg(ids(clients))); }
    void removeAllClients() override { record(QStringLiteral("clients.removeAllClients()")); }
    void selectLastSelectedClients() override { record(QStringLiteral("clients.selectLastSelectedClients()")); }
    bool clientChanged(const std::shared_ptr<ClientSpec> &client) override
    {
        record(QStringLiteral("clients.clientChanged(%1)").arg(id(client)));
        // The answer is fixed at true here and in the other pushes that return a bool, so callers
        // take their path for a push the pane accepted.
        return true;
    }
    bool replaceClientWithId(const QString &identifier, const ArchivablePtr &client) override
    {
        record(QStringLiteral("clients.replaceClientWithId(%1,%2)").arg(identifier, id(client)));
        return true;
    }
    void insertInClientSpecs(const ArchivablePtr &client, qint64 index, bool moreComing) override
    {
        // The chained arg calls fill the lowest marker still left, so their order must follow the
        // order of the arguments. A bool is written as 1 or 0: client "c1" at index 0 with more
        // coming ends in "(c1,0,1)".
        record(QStringLiteral("clients.insertInClientSpecs(%1,%2,%3)").arg(id(client)).arg(index).arg(moreComing));
    }
    void removeInClientSpecsClientWithId(const QString &identifier, qint64 index) override
    {
        record(QStringLiteral("clients.removeInClientSpecsClientWithId(%1,%2)").arg(identifier).arg(index));
    }
    bool openInvoiceHistoryWithInvoices(const QByteArray &invoices, const QString &clientIdentifier) override
    {
        // The bytes are put into the line one character each, without being decoded, so a test
        // compares them with exactly what was pushed.
        record(QStringLiteral("clients.openInvoiceHistoryWithInvoices(%1,%2)").arg(QString::fromLatin1(invoices), clientIdentifier));
        return true;
    }

    void insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qint64 index, bool moreComing) override
    {
        record(QStringLiteral("projects.insertInProjectSpecs(%1,%2,%3)").arg(id(project)).arg(index).arg(moreComing));
    }
    void removeInProjectSpecs(const QString &projectIdentifier, qint64 index) override
    {
        record(QStringLiteral("projects.removeInProjectSpecs(%1,%2)").arg(projectIdentifier).arg(index));
    }
    void projectChanged(const std::shared_ptr<ProjectSpec> &project, const QString &clientIdentifier) override
    {
        record(QStringLiteral("projects.projectChanged(%1,%2)").arg(id(project), clientIdentifier));
    }
    void updateProjectTotalsField() override { record(QStringLiteral("projects.updateProjectTotalsField()")); }
    void selectionDidChange() override { record(QStringLiteral("projects.selectionDidChange()")); }

    void replaceJobEvent(const QString &identifier, const QString &parentIdentifier, qint64 index, const std::shared_ptr<JobEventGroupSpec> &jobEvent) override
    {
        record(QStringLiteral("jobEvents.replaceJobEvent(%1,%2,%3,%4)").arg(identifier, parentIdentifier).arg(index).arg(id(jobEvent)));
    }
    void refreshCurrentProject() override { record(QStringLiteral("jobEvents.refreshCurrentProject()")); }
    bool insertInJobEvents(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier,
                           bool moreComing) override
    {
        // The first arg fills two markers at once and each later one the next. Event "e1" under
        // parent "g1" at index 2 of project "p1", with nothing more coming, ends in
        // "(e1,g1,2,p1,0)".
        record(QStringLiteral("jobEvents.insertInJobEvents(%1,%2,%3,%4,%5)")
                   .arg(id(jobEvent), parentIdentifier)
                   .arg(index)
                   .arg(projectIdentifier)
                   .arg(moreComing));
        return true;
    }
    bool removeInJobEvents(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier) override
    {
        record(QStringLiteral("jobEvents.removeInJobEvents(%1,%2,%3,%4)").arg(identifier, parentIdentifier).arg(index).arg(projectIdentifier));
        return true;
    }
    void setJobEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &jobEvents, const QString &projectIdentifier) override
    {
        // The semicolon marks where the comma-separated events end and the project begins: events
        // "a" and "b" of project "p1" end in "(a,b;p1)".
        record(QStringLiteral("jobEvents.setJobEvents(%1;%2)").arg(ids(jobEvents), projectIdentifier));
    }
    void startTimer(const std::shared_ptr<JobEventGroupSpec> &jobEvent) override
    {
        // Compares pointers, not identifiers: only the very object held in shownJobEvents counts
        // as "shown", and a separate copy with the same identifier is recorded as "pushed". This
        // lets a test see whether the timer was started on the list's own entry.
        const bool shown = shownJobEvents.contains(jobEvent);
        record(QStringLiteral("jobEvents.startTimer(%1,%2)").arg(id(jobEvent), shown ? QStringLiteral("shown") : QStringLiteral("pushed")));
    }

    void insertInToDosFromServer(const std::shared_ptr<ProjectToDoSpec> &toDo, qint64 index) override
    {
        record(QStringLiteral("toDos.insertInToDosFromServer(%1,%2)").arg(id(toDo)).arg(index));
    }
    void removeInToDosFromServer(const std::shared_ptr<ProjectToDoSpec> &toDo, qint64 index) override
    {
        record(QStringLiteral("toDos.removeInToDosFromServer(%1,%2)").arg(id(toDo)).arg(index));
    }
    void replaceToDoWithIdFromServer(const QString &identifier, const std::shared_ptr<ProjectToDoSpec> &toDo) override
    {
        record(QStringLiteral("toDos.replaceToDoWithIdFromServer(%1,%2)").arg(identifier, id(toDo)));
    }
    void setUsesServerToDoItems(bool uses) override { record(QStringLiteral("toDos.setUsesServerToDoItems(%1)").arg(uses)); }
    // An identifier that isn't in the map yields a null pointer. Like the other const queries,
    // this leaves no line in the record.
    std::shared_ptr<ProjectToDoSpec> projectToDoSpecWithId(const QString &identifier) const override { return shownToDos.value(identifier); }

    void addAssociatedFile(const std::shared_ptr<AssociatedFile> &file, qint64 index) override
    {
        record(QStringLiteral("files.addAssociatedFile(%1,%2)").arg(id(file)).arg(index));
    }
    // Follows the same currentProject as the job event list, so both agree on the project shown;
    // without one the identifier is empty.
    QString shownProjectIdentifier() const override { return currentProject ? currentProject->uniqueIdentifier() : QString(); }
    void removeAssociatedFile(const std::shared_ptr<AssociatedFile> &file, qint64 index) override
    {
        record(QStringLiteral("files.removeAssociatedFile(%1,%2)").arg(id(file)).arg(index));
    }
    void replaceAssociatedFileWithId(const QString &identifier, const std::shared_ptr<AssociatedFile> &file) override
    {
        record(QStringLiteral("files.replaceAssociatedFileWithId(%1,%2)").arg(identifier, id(file)));
    }

    void setUserLog(const QList<std::shared_ptr<UserLogSpec>> &userLog) override { record(QStringLiteral("eventLog.setUserLog(%1)").arg(ids(userLog))); }

    void setAccountActivities(const std::optional<QList<ArchivablePtr>> &activities) override
    {
        // An absent list is recorded as "none" and an empty one as nothing between the
        // parentheses, which keeps the two cases apart.
        record(QStringLiteral("billing.setAccountActivities(%1)").arg(activities ? ids(*activities) : QStringLiteral("none")));
    }
    void addAccountActivity(const ArchivablePtr &activity) override { record(QStringLiteral("billing.addAccountActivity(%1)").arg(id(activity))); }
    QList<ArchivablePtr> accountActivities() const override { return shownActivities; }
    void replaceObjectInAccountActivitiesAtIndex(qsizetype index, const ArchivablePtr &activity) override
    {
        record(QStringLiteral("billing.replaceObjectInAccountActivitiesAtIndex(%1,%2)").arg(index).arg(id(activity)));
    }

    void setTemplates(const std::optional<QList<std::shared_ptr<JUVTemplate>>> &templates) override
    {
        record(QStringLiteral("templates.setTemplates(%1)").arg(templates ? ids(*templates) : QStringLiteral("none")));
    }
    void insertObjectInTemplatesAtIndex(const std::shared_ptr<JUVTemplate> &jobTemplate, qsizetype index) override
    {
        record(QStringLiteral("templates.insertObjectInTemplatesAtIndex(%1,%2)").arg(id(jobTemplate)).arg(index));
    }
    // Answers from shownTemplates, which setTemplates and the insert and replace pushes leave
    // untouched, so a test that needs templates found here has to put them there itself.
    QList<std::shared_ptr<JUVTemplate>> templates() const override { return shownTemplates; }
    void replaceObjectInTemplatesAtIndex(qsizetype index, const std::shared_ptr<JUVTemplate> &jobTemplate) override
    {
        record(QStringLiteral("templates.replaceObjectInTemplatesAtIndex(%1,%2)").arg(index).arg(id(jobTemplate)));
    }

    void setUsesServerJobEvents(bool uses) override { record(QStringLiteral("presets.setUsesServerJobEvents(%1)").arg(uses)); }
    void setServerCustomJobEvents(const QList<ArchivablePtr> &presets) override
    {
        record(QStringLiteral("presets.setServerCustomJobEvents(%1)").arg(ids(presets)));
    }

    qint64 runConflictDialog(qint64 eventCode, const QList<ArchivablePtr> &savedEvents, const QList<ArchivablePtr> &remoteEvents,
                             const std::shared_ptr<Project> &project) override
    {
        // Recorded before the callback runs, so the lines of pushes that arrive during the dialog
        // come after this one. Event code 3 with saved "a" and "b", remote "c" and no project ends
        // in "(3,a,b;c;none)".
        record(QStringLiteral("shell.runConflictDialog(%1,%2;%3;%4)").arg(eventCode).arg(ids(savedEvents), ids(remoteEvents), id(project)));
        // Calling an empty std::function would throw, so a test that needs nothing to happen
        // during the dialog can leave it unset.
        if (whileConflictDialogRuns)
            whileConflictDialogRuns();
        // Read after the callback, which can therefore still change the answer while the dialog
        // counts as open.
        return conflictAnswer;
    }

    std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const override { return currentProject; }
    std::shared_ptr<JobEventGroupSpec> jobEventListEntry(const QString &identifier) const override
    {
        // Searches in list order and returns the first match, or null when none matches. The
        // entries are dereferenced unchecked, so shownJobEvents must not hold null pointers.
        for (const auto &jobEvent : shownJobEvents) {
            if (jobEvent->uniqueIdentifier() == identifier)
                return jobEvent;
        }
        return nullptr;
    }

    // Grows in order of arrival and is never emptied by this class; a test that checks one step at
    // a time clears it in between.
    QStringList calls;
    std::shared_ptr<ProjectSpec> currentProject;
    // Serves both startTimer, which looks for the same object, and jobEventListEntry, which looks
    // for the identifier.
    QList<std::shared_ptr<JobEventGroupSpec>> shownJobEvents;
    QHash<QString, std::shared_ptr<ProjectToDoSpec>> shownToDos;
    QList<ArchivablePtr> shownActivities;
    QList<std::shared_ptr<JUVTemplate>> shownTemplates;
    // Returned unchanged by runConflictDialog; a test sets another value to have the conflict
    // answered differently.
    qint64 conflictAnswer = 2;
    // Runs inside runConflictDialog, so a test can act while the caller is still waiting for the
    // answer.
    std::function<void()> whileConflictDialogRuns;
};

namespace PaneTest {

// The role selects the password, so it has to be the role under which the receiver of the value
// decrypts it.
inline QByteArray encrypted(const QVariant &value, ZYREncrypt::Role role)
{
    return ZYREncrypt::encryptObject(value, ZYREncrypt::password(role));
}

// Only the identifier is set and the rest keeps its defaults, which is enough for the recorded
// lines, since id() reads nothing else from a client.
inline std::shared_ptr<ClientSpec> client(const QString &identifier)
{
    auto spec = std::make_shared<ClientSpec>();
    spec->setUniqueIdentifier(identifier);
    return spec;
}

} // namespace PaneTest

// Installs one set of recording panes for the life of a scope.
class ScopedPanes
{
public:
    // The same object is passed to every hook, each taking it as a different one of its base
    // interfaces. The panes must outlive this object, so declare them before it in a test.
    explicit ScopedPanes(RecordingPanes &panes)
        : m_clients(panes)
        , m_projects(panes)
        , m_jobEvents(panes)
        , m_toDos(panes)
        , m_files(panes)
        , m_log(panes)
        , m_billing(panes)
        , m_templates(panes)
        , m_presets(panes)
        , m_shell(panes)
        , m_interface(panes)
    {
    }

private:
    // Members are built in the order declared here and destroyed in reverse, so the client list
    // hook is the first installed and the last removed. A new pane interface needs a member here
    // and an entry in the constructor's list.
    ScopedHook<ClientListReceiver> m_clients;
    ScopedHook<ProjectListReceiver> m_projects;
    ScopedHook<JobEventListReceiver> m_jobEvents;
    ScopedHook<ToDoListReceiver> m_toDos;
    ScopedHook<FileCabinetReceiver> m_files;
    ScopedHook<EventLogReceiver> m_log;
    ScopedHook<BillingPaneReceiver> m_billing;
    ScopedHook<TemplateLibraryReceiver> m_templates;
    ScopedHook<PresetsReceiver> m_presets;
    ScopedHook<ShellReceiver> m_shell;
    ScopedHook<InterfaceHooks> m_interface;
};
