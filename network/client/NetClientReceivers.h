#pragma once

#include "foundation/Hook.h"
#include "foundation/plist/Archivable.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AssociatedFile;
class ClientSpec;
class JUVTemplate;
class JobEventGroupSpec;
class Project;
class ProjectSpec;
class ProjectToDoSpec;
class UserLogSpec;

// The interface objects that the service's pushes are handed to. Each pane installs its
// own receiver; until then the headless defaults below keep nothing and answer as an
// empty list would. Receivers are called on the main thread only.

// The client list: client and client-group copies in the list's order.
class ClientListReceiver : public Hook<ClientListReceiver, ClientListReceiver>
{
public:
    virtual ~ClientListReceiver() = default;

    virtual void setClients(const QList<ArchivablePtr> &clients);
    virtual void removeAllClients();
    virtual void selectLastSelectedClients();
    // The answers say whether the list took the change.
    virtual bool clientChanged(const std::shared_ptr<ClientSpec> &client);
    virtual bool replaceClientWithId(const QString &identifier, const ArchivablePtr &client);
    virtual void insertInClientSpecs(const ArchivablePtr &client, qint64 index, bool moreComing);
    virtual void removeInClientSpecsClientWithId(const QString &identifier, qint64 index);
    virtual bool openInvoiceHistoryWithInvoices(const QByteArray &invoices, const QString &clientIdentifier);
};

// The project list of the selected clients.
class ProjectListReceiver : public Hook<ProjectListReceiver, ProjectListReceiver>
{
public:
    virtual ~ProjectListReceiver() = default;

    virtual void insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qint64 index, bool moreComing);
    virtual void removeInProjectSpecs(const QString &projectIdentifier, qint64 index);
    virtual void projectChanged(const std::shared_ptr<ProjectSpec> &project, const QString &clientIdentifier);
    virtual void updateProjectTotalsField();
    // Refreshes what hangs on the selected project after its account changed.
    virtual void selectionDidChange();
};

// The job event list of the current project. What it shows (its current project and
// its copies by identifier) is asked through InterfaceHooks.
class JobEventListReceiver : public Hook<JobEventListReceiver, JobEventListReceiver>
{
public:
    virtual ~JobEventListReceiver() = default;

    virtual void replaceJobEvent(const QString &identifier, const QString &parentIdentifier, qint64 index, const std::shared_ptr<JobEventGroupSpec> &jobEvent);
    virtual void refreshCurrentProject();
    virtual bool insertInJobEvents(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const QString &parentIdentifier, qint64 index,
                                   const QString &projectIdentifier, bool moreComing);
    virtual bool removeInJobEvents(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier);
    virtual void setJobEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &jobEvents, const QString &projectIdentifier);
    // Starts (or stops) the timer of the copy.
    virtual void startTimer(const std::shared_ptr<JobEventGroupSpec> &jobEvent);
};

// The to-do list of the current project.
class ToDoListReceiver : public Hook<ToDoListReceiver, ToDoListReceiver>
{
public:
    virtual ~ToDoListReceiver() = default;

    virtual void insertInToDosFromServer(const std::shared_ptr<ProjectToDoSpec> &toDo, qint64 index);
    virtual void removeInToDosFromServer(const std::shared_ptr<ProjectToDoSpec> &toDo, qint64 index);
    virtual void replaceToDoWithIdFromServer(const QString &identifier, const std::shared_ptr<ProjectToDoSpec> &toDo);
    virtual void setUsesServerToDoItems(bool uses);
    // The copy the list holds for the identifier, or null.
    virtual std::shared_ptr<ProjectToDoSpec> projectToDoSpecWithId(const QString &identifier) const;
};

// The file cabinet of the current project.
class FileCabinetReceiver : public Hook<FileCabinetReceiver, FileCabinetReceiver>
{
public:
    virtual ~FileCabinetReceiver() = default;

    virtual void addAssociatedFile(const std::shared_ptr<AssociatedFile> &file, qint64 index);
    virtual void removeAssociatedFile(const std::shared_ptr<AssociatedFile> &file, qint64 index);
    virtual void replaceAssociatedFileWithId(const QString &identifier, const std::shared_ptr<AssociatedFile> &file);
    // The project whose files the cabinet lists: a file pushed for another one is not added.
    virtual QString shownProjectIdentifier() const;
};

// The event log pane: the timer log of one job event.
class EventLogReceiver : public Hook<EventLogReceiver, EventLogReceiver>
{
public:
    virtual ~EventLogReceiver() = default;

    // The entries in order; none for an event that keeps no log.
    virtual void setUserLog(const QList<std::shared_ptr<UserLogSpec>> &userLog);
};

// The billing pane: the account activities (payments and documents) of the selected
// clients.
class BillingPaneReceiver : public Hook<BillingPaneReceiver, BillingPaneReceiver>
{
public:
    virtual ~BillingPaneReceiver() = default;

    // None empties the pane.
    virtual void setAccountActivities(const std::optional<QList<ArchivablePtr>> &activities);
    virtual void addAccountActivity(const ArchivablePtr &activity);
    virtual QList<ArchivablePtr> accountActivities() const;
    virtual void replaceObjectInAccountActivitiesAtIndex(qsizetype index, const ArchivablePtr &activity);
};

// The template library.
class TemplateLibraryReceiver : public Hook<TemplateLibraryReceiver, TemplateLibraryReceiver>
{
public:
    virtual ~TemplateLibraryReceiver() = default;

    // None empties the library.
    virtual void setTemplates(const std::optional<QList<std::shared_ptr<JUVTemplate>>> &templates);
    virtual void insertObjectInTemplatesAtIndex(const std::shared_ptr<JUVTemplate> &jobTemplate, qsizetype index);
    virtual QList<std::shared_ptr<JUVTemplate>> templates() const;
    virtual void replaceObjectInTemplatesAtIndex(qsizetype index, const std::shared_ptr<JUVTemplate> &jobTemplate);
};

// The job event presets.
class PresetsReceiver : public Hook<PresetsReceiver, PresetsReceiver>
{
public:
    virtual ~PresetsReceiver() = default;

    virtual void setUsesServerJobEvents(bool uses);
    virtual void setServerCustomJobEvents(const QList<ArchivablePtr> &presets);
};

// The application shell: the conflict dialog of a check-in.
class ShellReceiver : public Hook<ShellReceiver, ShellReceiver>
{
public:
    virtual ~ShellReceiver() = default;

    // Runs the conflict dialog modally and answers its code.
    virtual qint64 runConflictDialog(qint64 eventCode, const QList<ArchivablePtr> &savedEvents, const QList<ArchivablePtr> &remoteEvents,
                                     const std::shared_ptr<Project> &project);
};
