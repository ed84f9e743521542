#pragma once

#include "controls/tables/ListController.h"
#include "network/client/NetClientReceivers.h"
#include "shell/registry/ShellPane.h"
#include "spec/InterfaceHooks.h"
#include "spec/jobevents/JobEventGroupSpec.h"
#include "spec/projects/ProjectSpec.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class Defaults;
class JobEventInspectorView;
class JobEventListModel;
class JobEventOutlineView;
class QMenu;
class QModelIndex;
class QWidget;

// The job event outline of the main window: the job events of the project the project
// list selected, top-level events and groups with their children. It never changes stored
// job events: it shows the copies the data service pushes (inserted, removed, replaced,
// or the whole list), keeps the class-wide registry of the copies it shows, the order the
// user chose, and the selection and the open groups of each project.
class JobEventListController
    : public QObject
    , public ShellPane
    , public ListController
    , public JobEventListReceiver
{
    Q_OBJECT
    Q_PROPERTY(int countOfJobEvents READ countOfJobEvents NOTIFY countOfJobEventsChanged)
    Q_PROPERTY(QStringList customJobEventNames READ customJobEventNames NOTIFY customJobEventNamesChanged)

public:
    // One key of the order and its direction.
    struct SortDescriptor
    {
        QString key;
        bool ascending = true;
        bool operator==(const SortDescriptor &) const = default;
    };

    static const QString DockMenuNotification; // "udpateDockMenu"
    static const QString QuickTimerGroupsNotification; // "updateQuickTimerJobEventGroups"
    static const QString StatusMenuNotification; // "updateStatusMenuItem"
    static const QString SelectedJobEventKey; // "selectedJobEventIdentifier"
    static const QString ExpandedJobEventsKey; // "expandedJobEventIdentifiers"
    static const QString StartDateKey; // "jobEventStartDate"
    // After a replace push, the inspector shows the new copy this much later.
    static constexpr int InspectorDelay = 50;

    // Installs itself as the receiver of the job event pushes and registers as the job
    // event list pane; undone when it dies. `defaults` null: the standard user defaults.
    explicit JobEventListController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~JobEventListController() override;

    static JobEventListController *sharedInstance();
    // The registry: the list's copy of a job event by identifier, at any level, or null.
    // It outlives project switches; pushes replace and remove its entries.
    static JobEventGroupSpecPtr jobEventSpecForId(const QString &identifier);
    static const QHash<QString, JobEventGroupSpecPtr> &jobEventsDictionary();

    JobEventOutlineView *outlineView() const { return m_outline; }
    // The menu bar's job event menu: the presets window, and presets from the selection.
    QMenu *jobEventsMenu() const { return m_menu; }
    JobEventListModel *model() const { return m_model; }
    // The selected event's fields under the outline.
    JobEventInspectorView *inspectorView() const { return m_inspector; }
    // The top-level copies in display order.
    const QList<JobEventGroupSpecPtr> &jobEvents() const { return m_jobEvents; }
    int countOfJobEvents() const { return int(m_jobEvents.size()); }
    std::shared_ptr<ProjectSpec> currentProject() const { return m_currentProject; }
    JobEventGroupSpecPtr selectedJobEvent() const;
    QList<JobEventGroupSpecPtr> selectedJobEvents() const;
    // Selects the row of the registry's copy; false when it is not shown.
    bool selectJobEvent(const QString &identifier);
    // The names of the presets, sorted, while the selected event is still untitled.
    QStringList customJobEventNames() const;

    // The project whose events are shown; `reload` asks the data service for them again.
    void setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload) override;
    void refreshJobEvents();

    // Sorting: the order of the rows, stored as the list of {"key", "ascending"} that
    // documents read too.
    QList<SortDescriptor> sortDescriptors() const { return m_sort; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);
    // A click on a column's header: ascending by that column, or the other way round when
    // the rows are sorted by it already.
    void columnClicked(const QString &identifier);
    // Sorts by the column in the present direction.
    void sortWithIdentifier(const QString &identifier);

    // Redraws the event's row, unless a cell is edited while the event's timer ticks.
    void reloadItem(const JobEventGroupSpecPtr &jobEvent);
    void reloadJobEventWithId(const QString &identifier);
    // Marks the timed events of the selected event's day for the day timeline and tells it.
    void updateTimeline();
    void selectLastSelectedJobEvent();

    // ShellPane
    QWidget *paneView() override;
    bool isFirstResponderController() const override;
    int selectedItemCount() const override;
    void updateForPermissionSettings(const QVariantMap &rules) override;
    const InterfaceHooks *interfaceHooks() const override { return &m_hooks; }

    // JobEventListReceiver: the service's pushes.
    bool insertInJobEvents(const JobEventGroupSpecPtr &jobEvent, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier,
                           bool moreComing) override;
    bool removeInJobEvents(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier) override;
    void replaceJobEvent(const QString &identifier, const QString &parentIdentifier, qint64 index, const JobEventGroupSpecPtr &jobEvent) override;
    void setJobEvents(const QList<JobEventGroupSpecPtr> &jobEvents, const QString &projectIdentifier) override;
    void refreshCurrentProject() override;

    // Tests: empties the registry.
    static void resetRegistry();

Q_SIGNALS:
    void countOfJobEventsChanged();
    void customJobEventNamesChanged();
    // The selected row's copy, null for none (the inspector and the event log follow it).
    void selectedJobEventChanged(const JobEventGroupSpecPtr &jobEvent);
    // The event log's event: the selected timed event and its project, or null and null.
    void selectedTimedJobEventChanged(const JobEventGroupSpecPtr &jobEvent, const std::shared_ptr<ProjectSpec> &project);

private:
    // The members of the interface hooks that the list answers for the shell.
    class Hooks : public InterfaceHooks
    {
    public:
        explicit Hooks(JobEventListController &list)
            : m_list(list)
        {
        }
        QList<JobEventGroupSpecPtr> jobEventListJobEvents() const override { return m_list.jobEvents(); }
        JobEventGroupSpecPtr jobEventListEntry(const QString &identifier) const override { return jobEventSpecForId(identifier); }
        std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const override { return m_list.currentProject(); }
        void reloadJobEventWithId(const QString &identifier) const override { m_list.reloadJobEventWithId(identifier); }
        void reloadItem(const JobEventGroupSpecPtr &jobEvent) const override { m_list.reloadItem(jobEvent); }
        void refreshJobEvents() const override { m_list.refreshJobEvents(); }

    private:
        JobEventListController &m_list;
    };

    void buildView();
    void buildMenu();
    void readSortDescriptors();
    QString sortColumn() const;
    void showSortIndicator();
    void sortRows();
    void selectionDidChange();
    void updateTableColumnTitles(const JobEventGroupSpecPtr &jobEvent);
    void adopt(const JobEventGroupSpecPtr &jobEvent);
    void restoreExpansion();
    void rememberExpansion(const QModelIndex &index, bool expanded);
    QVariantMap projectPreferences() const;
    void setProjectPreference(const QString &key, const QVariant &value);
    void takeRunningTime(const JobEventGroupSpecPtr &jobEvent, bool withSeconds, bool *found);
    QString currentProjectId() const;

    Defaults &m_defaults;
    Hooks m_hooks;
    JobEventListModel *m_model = nullptr;
    QPointer<QWidget> m_view;
    JobEventOutlineView *m_outline = nullptr;
    QMenu *m_menu = nullptr;
    JobEventInspectorView *m_inspector = nullptr;
    QList<JobEventGroupSpecPtr> m_jobEvents;
    std::shared_ptr<ProjectSpec> m_currentProject;
    QList<SortDescriptor> m_sort;
    // Inserts that wait for the last of their batch.
    bool m_batchPending = false;
    int m_restoring = 0;
    JobEventListReceiver *m_previousReceiver = nullptr;
};
