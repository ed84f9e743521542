/*
 * Shows one project's job events as an outline of rows and groups, keeps it in step with pushed
 * changes, and passes the selection on to the inspector, the timeline and the menus. A reload
 * empties the list and asks the gateway for the project's events. Pushes then update three places
 * together: m_jobEvents, a process-wide registry by identifier, and the outline's model. While
 * m_holdingPushes is above zero pushes are queued, and m_batchPending and m_showingHeld put off
 * outline changes until a whole list can be handed over. m_restoring marks selections and
 * expansions made by code, so that they are not stored as the user's own.
 */
#include "panes/jobevents/JobEventListController.h"

#include "controls/lists/JobEventOutlineView.h"
#include "foundation/SharedInstances.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/Ordering.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/PaneImages.h"
#include "panes/PanesLogging.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventInspectorView.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

const QString JobEventListController::DockMenuNotification = u"udpateDockMenu"_s;
const QString JobEventListController::QuickTimerGroupsNotification = u"updateQuickTimerJobEventGroups"_s;
const QString JobEventListController::StatusMenuNotification = u"updateStatusMenuItem"_s;
// This key and the next one live in the preferences of each project, so every project remembers
// its own selected row and open groups.
const QString JobEventListController::SelectedJobEventKey = u"selectedJobEventIdentifier"_s;
const QString JobEventListController::ExpandedJobEventsKey = u"expandedJobEventIdentifiers"_s;
// Serves both as the identifier of the start date column and as the key its rows are sorted by.
const QString JobEventListController::StartDateKey = u"jobEventStartDate"_s;

namespace {

JobEventListController *s_sharedJobEvents = nullptr;

const QString EndDateKey = u"jobEventEndDate"_s;
const QString TimeKey = u"jobEventTime"_s;
const QString LastModifiedKey = u"lastModifiedDate"_s;
// The two rule names double as column identifiers: updateForPermissionSettings passes them
// straight on as the columns to remove.
const QString JobEventRateRule = u"jobEventRate"_s;
const QString EarningsRule = u"jobEventEarnings"_s;

// One table for the whole process, not one for each controller. It must hold the same copies as
// the rows, since pushes find groups and old copies through it.
QHash<QString, JobEventGroupSpecPtr> &registry()
{
    static constinit SharedInstance<QHash<QString, JobEventGroupSpecPtr>> table(SharedInstances::Stage::Copies);
    return table.ensure();
}

// A later copy with the same identifier takes the place of the earlier one. Events without an
// identifier are left out, as they would all share the empty key.
void enter(const JobEventGroupSpecPtr &event)
{
    if (event && !event->uniqueIdentifier().isEmpty())
        registry().insert(event->uniqueIdentifier(), event);
}

// Smallest first: texts without case, numbers and dates by value, an absent value first.
int compareValues(const QVariant &left, const QVariant &right)
{
    // One text is enough to compare both sides as texts, and one date to compare both as dates.
    // The test for absent values further down is therefore reached only when neither side is a
    // text or a date.
    if (left.typeId() == QMetaType::QString || right.typeId() == QMetaType::QString)
        return Ordering::compareTexts(left.toString(), right.toString());
    if (left.typeId() == QMetaType::QDateTime || right.typeId() == QMetaType::QDateTime)
        return Ordering::compareDates(left.toDateTime(), right.toDateTime());
    if (!left.isValid() || !right.isValid())
        return Ordering::compare(left.isValid(), right.isValid());
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    // Values that QVariant cannot order count as equal, so the next descriptor or the order the
    // rows had before decides.
    return order == QPartialOrdering::Greater ? 1 : 0;
}

// The value a column sorts by: dates themselves and the time as a number, never their
// texts, so that "10:00:00" comes after "2:00:00".
QVariant sortValue(const JobEventGroupSpec &event, const QString &key)
{
    if (key == JobEventListController::StartDateKey)
        return event.jobEventStartDate();
    if (key == EndDateKey)
        return event.jobEventEndDate();
    if (key == TimeKey) {
        // Quantity and mileage events show an amount in the time column, so the amount is what
        // they sort by.
        if (event.jobEventType() == JobEventGroupSpec::QuantityType || event.jobEventType() == JobEventGroupSpec::MileageType)
            return double(event.quantity());
        // Seconds in total: 2:00:00 gives 7200 and 10:00:00 gives 36000, so the longer time sorts
        // as the larger one.
        return double(event.hours()) * 3600 + double(event.minutes()) * 60 + double(event.seconds());
    }
    return event.valueForKey(key);
}

// The first descriptor that tells two rows apart decides; later ones only break ties. The sort is
// stable, so rows equal in every descriptor keep the order they had, whether ascending or
// descending.
void sortEvents(QList<JobEventGroupSpecPtr> &events, const QList<JobEventListController::SortDescriptor> &descriptors)
{
    std::stable_sort(events.begin(), events.end(), [&descriptors](const JobEventGroupSpecPtr &a, const JobEventGroupSpecPtr &b) {
        for (const auto &descriptor : descriptors) {
            const int order = compareValues(sortValue(*a, descriptor.key), sortValue(*b, descriptor.key));
            // Strict comparisons in both directions: equal rows must never count as "before" each
            // other, or the sort would lose its footing.
            if (order != 0)
                return descriptor.ascending ? order < 0 : order > 0;
        }
        return false;
    });
}

// Looks by identifier and not by pointer, because a push brings a new copy of an event that the
// list already holds. Returns -1 when there is no such event.
qsizetype indexOfIdentifier(const QList<JobEventGroupSpecPtr> &events, const QString &identifier)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i)->uniqueIdentifier() == identifier)
            return i;
    }
    return -1;
}

} // namespace

// The order of the calls matters: the view needs the model and the sort order, and the menu needs
// the view and its outline. The pane takes over as receiver and enters the registry last, when its
// view, menu and commands have been set up.
JobEventListController::JobEventListController(Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : Defaults::standard())
    , m_hooks(*this)
    , m_editing(*this)
    , m_presetMenus(*this)
{
    // The first controller becomes the shared one; a later one leaves it in place.
    if (!s_sharedJobEvents)
        s_sharedJobEvents = this;
    // The running timer's image, whichever pane comes first.
    PaneImages::registerAll();
    m_model = new JobEventListModel(this);
    readSortDescriptors();
    buildView();
    buildMenu();
    setUpEditing();
    buildCommands();
    NotificationCenter::defaultCenter().addObserver(this, CustomJobEventsController::ChangedNotification, nullptr,
                                                    [this](const Notification &) { Q_EMIT customJobEventNamesChanged(); });
    m_previousReceiver = JobEventListReceiver::exchange(this);
    PaneRegistry::shared().registerPane(Role::JobEventList, this);
}

// Undoes the constructor's registrations. The receiver is handed back only if this controller is
// still the current one, so that a receiver set later is not pushed out.
JobEventListController::~JobEventListController()
{
    PaneRegistry::shared().unregisterPane(Role::JobEventList, this);
    if (&JobEventListReceiver::current() == this)
        JobEventListReceiver::setCurrent(m_previousReceiver);
    NotificationCenter::defaultCenter().removeObserver(this);
    // The view was made without a parent, so the controller deletes it, and with it the outline,
    // the tabs, the inspector and the menu.
    delete m_view.data();
    if (s_sharedJobEvents == this)
        s_sharedJobEvents = nullptr;
}

JobEventListController *JobEventListController::sharedInstance()
{
    return s_sharedJobEvents;
}

// Gives null for an unknown identifier and adds no entry for it. Callers use that null to tell
// that an event is not shown.
JobEventGroupSpecPtr JobEventListController::jobEventSpecForId(const QString &identifier)
{
    return registry().value(identifier);
}

// A reference to the live table: its contents change with the next push, so copy what must outlast
// one.
const QHash<QString, JobEventGroupSpecPtr> &JobEventListController::jobEventsDictionary()
{
    return registry();
}

// Empties the look-up only. Rows in a controller's list stay, but cannot be found by identifier
// until they are entered again.
void JobEventListController::resetRegistry()
{
    registry().clear();
}

void JobEventListController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(u"jobEventList"_s);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The project's work and estimate lists.
    m_listTabs = new QTabBar(m_view);
    m_listTabs->setObjectName(u"jobEventListTabs"_s);
    // Both tabs are added before currentChanged is connected, because adding the first tab makes
    // it current and would otherwise ask for a list at once.
    m_listTabs->addTab(tr("Work"));
    // The data names the list without translation, so that listTabChosen does not depend on the
    // titles shown.
    m_listTabs->setTabData(0, u"work"_s);
    m_listTabs->addTab(tr("Estimate"));
    m_listTabs->setTabData(1, u"estimate"_s);
    m_listTabs->setEnabled(false);
    // A change by click, wheel or key shows that list; a click on the Work tab already in
    // front still leaves a retainer's list.
    connect(m_listTabs, &QTabBar::currentChanged, this, &JobEventListController::listTabChosen);
    connect(m_listTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        // A click on the other tab is left to currentChanged; taking it here as well would switch
        // the list twice.
        if (index == m_listTabs->currentIndex())
            listTabChosen(index);
    });
    layout->addWidget(m_listTabs);
    m_outline = new JobEventOutlineView(m_view);
    m_outline->setObjectName(u"jobEventOutlineView"_s);
    m_outline->setController(this);
    m_outline->setModel(m_model);
    m_outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting is done by this controller, not by the view. This call also turns off the header's
    // clicks and sort arrow, so it has to come before the two header calls that turn them on
    // again.
    m_outline->setSortingEnabled(false);
    m_outline->setUniformRowHeights(true);
    m_outline->setEmptyMessage(tr("Select Project\nand Double Click\nto Add a Job Event"));
    QHeaderView *header = m_outline->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true);
    // One width for each column, in column order. A column added to the model without a width here
    // would start at 0.
    static constexpr int FirstWidths[JobEventListModel::ColumnCount] = {110, 180, 70, 70, 80, 160, 80, 100};
    for (int column = 0; column < JobEventListModel::ColumnCount; ++column)
        header->resizeSection(column, FirstWidths[column]);
    m_outline->columns().setFixedColumn(JobEventListModel::StartDateColumn);
    m_outline->columns().setFreeTextColumns({JobEventListModel::columnIdentifier(JobEventListModel::NotesColumn)});
    m_outline->columns().start();
    layout->addWidget(m_outline, 1);
    m_inspector = new JobEventInspectorView(&m_editing, m_view);
    layout->addWidget(m_inspector);
    // The inspector is fed by this signal alone here, which is why reloadItem sends it again when
    // the selected event changes without a new selection.
    connect(this, &JobEventListController::selectedJobEventChanged, m_inspector, &JobEventInspectorView::populateFields);

    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { columnClicked(JobEventListModel::columnIdentifier(section)); });
    // Connected after setModel, since setting a model gives the view a new selection model.
    // Selections made under m_restoring are skipped; the code that makes them calls
    // selectionDidChange itself, once.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_restoring)
            selectionDidChange();
    });
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex &index) { rememberExpansion(index, true); });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex &index) { rememberExpansion(index, false); });
    showSortIndicator();
}

void JobEventListController::buildMenu()
{
    m_menu = new QMenu(tr("Job Events"), m_view);
    m_menu->setObjectName(u"jobEventsMenu"_s);
    m_menu->addAction(tr("Custom Job Events..."), this, [] {
        // Looked up when the action is chosen, as the other controller may come or go after this
        // menu is built.
        if (CustomJobEventsController *presets = CustomJobEventsController::sharedInstance())
            presets->openCustomJobEvents();
    });
    QAction *fromSelection = m_menu->addAction(tr("Make Custom Job Events from Selection"), this, [this] {
        if (CustomJobEventsController *presets = CustomJobEventsController::sharedInstance())
            presets->createJobEventFromTable(selectedJobEvents());
    });
    m_menu->addSeparator();
    QAction *rename = m_menu->addAction(tr("Rename Job Event"), this, &JobEventListController::renameSelectedJobEvent);
    rename->setObjectName(u"renameJobEvent"_s);
    rename->setShortcut(QKeySequence(Qt::Key_F2));
    // The outline takes the key too, wherever its menu hangs.
    m_outline->addAction(rename);
    connect(m_menu, &QMenu::aboutToShow, this, [this, fromSelection, rename] {
        fromSelection->setEnabled(CustomJobEventsController::sharedInstance() && !selectedJobEvents().isEmpty());
        rename->setEnabled(selectedItemCount() == 1);
    });
}

QWidget *JobEventListController::paneView()
{
    return m_view;
}

// Only focus on the outline itself counts; focus in the inspector or on the tabs does not.
bool JobEventListController::isFirstResponderController() const
{
    return m_outline && m_outline->hasFocus();
}

// Counts rows, not cells: a selected event has a cell in each column but adds one.
int JobEventListController::selectedItemCount() const
{
    return int(m_outline->selectionModel()->selectedRows().size());
}

// A rule that is true takes its column away. The list is built anew on each call and is empty when
// neither rule is set.
void JobEventListController::updateForPermissionSettings(const QVariantMap &rules)
{
    QStringList removed;
    for (const QString &rule : {JobEventRateRule, EarningsRule}) {
        if (rules.value(rule).toBool())
            removed.append(rule);
    }
    m_outline->columns().removeTableColumns(removed);
}

// Empty when no project is shown. The push methods compare against this, so an empty project
// identifier matches when there is no project.
QString JobEventListController::currentProjectId() const
{
    return m_currentProject ? m_currentProject->uniqueIdentifier() : QString();
}

// --- Project and selection ---

void JobEventListController::setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload)
{
    // A newer copy of the project shown, as pushed after each change of its events, keeps
    // the rows the user selected.
    const bool sameRows = !reload && project && m_currentProject && project->uniqueIdentifier() == m_currentProject->uniqueIdentifier();
    m_currentProject = project;
    m_listTabs->setEnabled(project != nullptr);
    {
        // The tab follows the project's list; it does not switch the list again.
        const QSignalBlocker quiet(m_listTabs);
        m_listTabs->setCurrentIndex(project && project->projectDisplayCode() == ProjectSpec::EstimateList ? 1 : 0);
    }
    m_outline->setEmptyMessage(project ? tr("Double Click\nto Add a Job Event") : tr("Select Project\nand Double Click\nto Add a Job Event"));
    if (reload) {
        // Has to come before the list is cleared, as the loop needs the pointers that the clearing
        // drops.
        for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents))
            event->invalidateTimer();
        m_jobEvents.clear();
        // The copies shown before leave with them: an event of another project is read
        // from the service, never from a copy that stopped following its pushes.
        registry().clear();
        // A batch begun for the earlier project is given up, so the next single event is inserted
        // as a row of its own.
        m_batchPending = false;
        m_model->setJobEvents({});
        if (project) {
            const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
            gateway.sortJobEventsWithKey(QString(), project->uniqueIdentifier());
        }
    } else {
        for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents))
            event->setProjectSpec(project);
    }
    // Must follow the change of m_currentProject, because the name column's title depends on which
    // list the project shows.
    updateTableColumnTitles(selectedJobEvent());
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
    Q_EMIT countOfJobEventsChanged();
    // After a reload the list is still empty, so nothing can be selected yet; the call then
    // announces an empty selection, which clears the inspector. The stored identifier stays and is
    // used again when setJobEvents brings the rows.
    if (!sameRows)
        selectLastSelectedJobEvent();
}

// Changes nothing in this list itself. The project list is asked to switch, and the tab is set to
// match when setCurrentProject is called.
void JobEventListController::listTabChosen(int index)
{
    ProjectListController *projects = ProjectListController::sharedInstance();
    if (index < 0 || !projects)
        return;
    if (m_listTabs->tabData(index).toString() == u"estimate"_s)
        projects->showEstimateEventsForCurrentProject();
    else
        projects->showWorkEventsForCurrentProject();
}

// With no project this simply empties the list.
void JobEventListController::refreshJobEvents()
{
    setCurrentProject(m_currentProject, true);
}

// Swaps in the newer copy without touching rows or selection. Comparing pointers is enough here,
// since the aim is to hold the very copy the project list holds.
void JobEventListController::refreshCurrentProject()
{
    // The project list keeps the newest copy of the project, with its totals.
    if (!m_currentProject)
        return;
    if (const auto fresh = ProjectListController::projectForId(m_currentProject->uniqueIdentifier()); fresh && fresh != m_currentProject) {
        m_currentProject = fresh;
        for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents))
            event->setProjectSpec(fresh);
    }
}

// An empty map when there is no project or no client list, so callers can read a key without
// checking first.
QVariantMap JobEventListController::projectPreferences() const
{
    const ClientListController *clients = ClientListController::sharedInstance();
    return clients && m_currentProject ? clients->preferencesDictionaryForId(currentProjectId()) : QVariantMap();
}

// Reads the whole map, changes one key and writes it back, leaving the other keys alone. A value
// that is already stored is not written again, so selecting the same row twice saves once.
void JobEventListController::setProjectPreference(const QString &key, const QVariant &value)
{
    ClientListController *clients = ClientListController::sharedInstance();
    if (!clients || !m_currentProject)
        return;
    QVariantMap preferences = clients->preferencesDictionaryForId(currentProjectId());
    if (preferences.value(key) == value)
        return;
    preferences.insert(key, value);
    clients->setPreferencesDictionaryForId(currentProjectId(), preferences);
}

// The current row wins if it is selected. It may not be: removing a row from a multiple selection
// can leave it current but unselected, and then the first selected row stands in. Null when
// nothing is selected.
JobEventGroupSpecPtr JobEventListController::selectedJobEvent() const
{
    const QItemSelectionModel *selection = m_outline->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent()))
        return m_model->item(current);
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->item(rows.first());
}

// Sorts by position on screen because row numbers would mislead: a group's children count from 0
// again, so the first child of the group in row 3 would come before the group.
QList<JobEventGroupSpecPtr> JobEventListController::selectedJobEvents() const
{
    QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    // In row order, as the outline shows them.
    std::sort(rows.begin(), rows.end(),
              [this](const QModelIndex &a, const QModelIndex &b) { return m_outline->visualRect(a).top() < m_outline->visualRect(b).top(); });
    QList<JobEventGroupSpecPtr> events;
    for (const QModelIndex &row : std::as_const(rows)) {
        if (const JobEventGroupSpecPtr event = m_model->item(row))
            events.append(event);
    }
    return events;
}

// Returns false for an event that the registry or the model does not have, leaving the selection
// as it was. Otherwise the selection is replaced, which runs selectionDidChange unless m_restoring
// is set.
bool JobEventListController::selectJobEvent(const QString &identifier)
{
    const JobEventGroupSpecPtr event = jobEventSpecForId(identifier);
    const QModelIndex index = event ? m_model->indexOf(event.get()) : QModelIndex();
    if (!index.isValid())
        return false;
    // A child in a closed group has no visible row, so its group is opened first.
    if (index.parent().isValid())
        m_outline->expand(index.parent());
    m_outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void JobEventListController::selectLastSelectedJobEvent()
{
    const QString identifier = projectPreferences().value(SelectedJobEventKey).toString();
    // A counter and not a flag, so that nested restoring steps do not end each other. It holds
    // back selectionDidChange, which is then called once below, whether or not a row was found.
    ++m_restoring;
    const bool selected = !identifier.isEmpty() && selectJobEvent(identifier);
    --m_restoring;
    if (selected && !m_outline->isSelectedRowVisible())
        m_outline->scrollTo(m_outline->selectionModel()->currentIndex());
    selectionDidChange();
}

// The single place that reports a selection: titles first, then the stored preference and the
// timeline, then the signals and the menus. An empty selection is announced too but not stored, so
// the last selected event stays remembered.
void JobEventListController::selectionDidChange()
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    updateTableColumnTitles(selected);
    if (selected) {
        setProjectPreference(SelectedJobEventKey, selected->uniqueIdentifier());
        updateTimeline();
    }
    Q_EMIT selectedJobEventChanged(selected);
    // Decided by the object's class, not by its type number. Other events send two nulls, so that
    // listeners let go of the timed event they had.
    if (selected && dynamic_cast<const TimedJobEventSpec *>(selected.get()))
        Q_EMIT selectedTimedJobEventChanged(selected, m_currentProject);
    else
        Q_EMIT selectedTimedJobEventChanged(nullptr, nullptr);
    // The menus follow the selection.
    PaneRegistry::shared().selectionChanged(Role::JobEventList);
}

// Names are offered only for an event that still has the untitled name in the current language;
// one already named gets an empty list.
QStringList JobEventListController::customJobEventNames() const
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    if (!selected || (selected->jobEventName() != tr("untitled") && selected->jobEventName() != tr("Untitled")))
        return {};
    QStringList names = CustomJobEvents::comboBoxNames();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return Ordering::compareTexts(a, b) < 0; });
    return names;
}

void JobEventListController::updateTableColumnTitles(const JobEventGroupSpecPtr &jobEvent)
{
    // A flat rate event keeps the title last shown: after a quantity event the column still reads
    // "Quantity". Without a selection the event counts as timed, which gives "Time".
    QString time = m_model->timeTitle();
    const uint type = jobEvent ? jobEvent->jobEventType() : uint(JobEventGroupSpec::TimedType);
    if (type == JobEventGroupSpec::QuantityType)
        time = tr("Quantity");
    else if (type == JobEventGroupSpec::MileageType)
        time = tr("Mileage");
    else if (type != JobEventGroupSpec::FlatRateType)
        time = tr("Time");
    QString name = tr("Job Event");
    if (m_currentProject && m_currentProject->projectDisplayCode() == ProjectSpec::EstimateList)
        name = tr("Estimate");
    else if (m_currentProject && m_currentProject->projectDisplayCode() == ProjectSpec::RetainerList)
        name = tr("Retainer");
    m_model->setTitles(name, time);
}

// Marks the selected event among the timed events of the same day and unmarks the others of that
// day. Events of other days keep their mark. If the selected event is not timed, no event of that
// day stays marked.
void JobEventListController::updateTimeline()
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    if (!selected)
        return;
    const QDate day = selected->jobEventStartDate().date();
    for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(m_jobEvents)) {
        if (event->jobEventType() == JobEventGroupSpec::TimedType && event->jobEventStartDate().date() == day)
            event->setIsSelected(event == selected);
    }
    InterfaceHooks::current().updateTimeline();
}

// --- Rows ---

void JobEventListController::reloadItem(const JobEventGroupSpecPtr &jobEvent)
{
    if (!jobEvent)
        return;
    // The open editor would take the row's values over the user's typing (a ticking timer
    // reloads its row every second).
    if (m_outline->isEditingCell()) {
        // One entry for each event is enough: a timer that ticks 30 times during an edit leaves a
        // single identifier. Identifiers are kept instead of pointers, since a push may replace
        // the copy meanwhile.
        if (!m_reloadsAfterEdit.contains(jobEvent->uniqueIdentifier()))
            m_reloadsAfterEdit.append(jobEvent->uniqueIdentifier());
        return;
    }
    m_model->refreshRow(m_model->indexOf(jobEvent.get()));
    // A group's sums follow its children.
    if (const JobEventGroupSpecPtr parent = jobEvent->parent())
        m_model->refreshRow(m_model->indexOf(parent.get()));
    // The selection itself has not changed, but its values have, so the inspector is filled again.
    if (jobEvent == selectedJobEvent())
        Q_EMIT selectedJobEventChanged(jobEvent);
}

void JobEventListController::reloadJobEventWithId(const QString &identifier)
{
    reloadItem(jobEventSpecForId(identifier));
}

// Handles groups opened or closed by the user. The new state goes to the group, out through
// sendExpanded, and into the project's preferences.
void JobEventListController::rememberExpansion(const QModelIndex &index, bool expanded)
{
    const JobEventGroupSpecPtr group = m_model->item(index);
    if (!group || m_restoring)
        return;
    group->setExpanded(expanded);
    sendExpanded(group, expanded);
    QStringList identifiers = projectPreferences().value(ExpandedJobEventsKey).toStringList();
    // Removed first in either case, so that an identifier is in the list at most once.
    identifiers.removeAll(group->uniqueIdentifier());
    if (expanded)
        identifiers.append(group->uniqueIdentifier());
    setProjectPreference(ExpandedJobEventsKey, identifiers);
}

void JobEventListController::restoreExpansion()
{
    // Opening rows from code also emits expanded; without this the restored state would be sent
    // out and stored again as if the user had chosen it.
    ++m_restoring;
    QSet<QString> identifiers;
    for (const QString &identifier : projectPreferences().value(ExpandedJobEventsKey).toStringList())
        identifiers.insert(identifier);
    // Through the registry: the row shown, never a copy read back from the preferences.
    for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents)) {
        if (!event->expandable())
            continue;
        // Either source is enough: the flag on the event or the identifier remembered in the
        // project's preferences.
        if (event->expanded() || identifiers.contains(event->uniqueIdentifier())) {
            if (const JobEventGroupSpecPtr shown = jobEventSpecForId(event->uniqueIdentifier()))
                m_outline->expand(m_model->indexOf(shown.get()));
        }
    }
    --m_restoring;
}

// --- Sorting ---

void JobEventListController::readSortDescriptors()
{
    // Any other form than the one documents read counts as absent.
    QList<SortDescriptor> descriptors
        = JobEventSortOrder::read(m_defaults.objectForKey(ProjectSpec::JobEventsSortDescriptorsKey)).value_or(QList<SortDescriptor>());
    // Only the first key has to be a column, since the header arrow stands on it; later keys just
    // break ties. The fallback is the start date and then the last change, both ascending, and it
    // is not written to the defaults.
    if (descriptors.isEmpty() || JobEventListModel::columnForIdentifier(descriptors.first().key) < 0)
        descriptors = {{StartDateKey, true}, {LastModifiedKey, true}};
    m_sort = descriptors;
}

// Keeps the order in memory and in the defaults together but moves no rows; callers follow it with
// sortRows.
void JobEventListController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    m_sort = descriptors;
    m_defaults.setValue(ProjectSpec::JobEventsSortDescriptorsKey, JobEventSortOrder::stored(descriptors));
}

QString JobEventListController::sortColumn() const
{
    return m_sort.isEmpty() ? StartDateKey : m_sort.first().key;
}

void JobEventListController::columnClicked(const QString &identifier)
{
    if (JobEventListModel::columnForIdentifier(identifier) < 0)
        return;
    // A click on the sorted column turns its direction, a click on another starts ascending. With
    // start date ascending, clicking it again gives descending, and clicking a different column
    // after that gives ascending again.
    const bool ascending = sortColumn() == identifier ? !m_sort.first().ascending : true;
    // Dates often tie, so the time of the last change breaks the tie, in the same direction.
    if (identifier == StartDateKey || identifier == EndDateKey)
        setSortDescriptors({{identifier, ascending}, {LastModifiedKey, ascending}});
    else
        setSortDescriptors({{identifier, ascending}});
    sortRows();
}

// Unlike a click on the header, this keeps the direction when the column is already the sorted
// one, so calling it twice gives the same order. An empty identifier means the start date.
void JobEventListController::sortWithIdentifier(const QString &identifier)
{
    const QString key = identifier.isEmpty() ? StartDateKey : identifier;
    const bool ascending = sortColumn() == key ? m_sort.first().ascending : true;
    if (key == StartDateKey || key == EndDateKey)
        setSortDescriptors({{key, ascending}, {LastModifiedKey, ascending}});
    else
        setSortDescriptors({{key, ascending}});
    sortRows();
}

void JobEventListController::showSortIndicator()
{
    // The view's own sorting is off, so moving the arrow reorders nothing by itself.
    const int column = JobEventListModel::columnForIdentifier(sortColumn());
    // The arrow tells the order the rows are really in: up for the smallest first.
    m_outline->header()->setSortIndicator(column, m_sort.isEmpty() || m_sort.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void JobEventListController::sortRows()
{
    showSortIndicator();
    sortEvents(m_jobEvents, m_sort);
    // During a batch the model is left alone, because the end of the batch hands it the whole
    // list.
    if (!m_batchPending) {
        m_model->rearrange([this] {
            for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents)) {
                // A copy of the children is sorted and then written back slot by slot, so the
                // group keeps the same members in a new order.
                QList<JobEventGroupSpecPtr> children = event->children();
                if (children.size() < 2)
                    continue;
                sortEvents(children, m_sort);
                for (qsizetype i = 0; i < children.size(); ++i)
                    event->replaceObjectInChildrenAtIndex(i, children.at(i));
            }
            return m_jobEvents;
        });
    }
}

// --- Pushes ---

void JobEventListController::adopt(const JobEventGroupSpecPtr &jobEvent)
{
    jobEvent->setProjectSpec(m_currentProject);
    enter(jobEvent);
    for (const JobEventGroupSpecPtr &child : jobEvent->children()) {
        child->setProjectSpec(m_currentProject);
        enter(child);
    }
}

// Keeps a pushed copy and the running timer's own copy in agreement. With seconds, for an inserted
// event, time and running state go from the timer to the pushed copy. Without them, for a replaced
// event, hours and minutes go that way and the names go back to the timer.
void JobEventListController::takeRunningTime(const JobEventGroupSpecPtr &jobEvent, bool withSeconds, bool *found)
{
    const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(jobEvent->uniqueIdentifier());
    auto *timed = dynamic_cast<TimedJobEventSpec *>(jobEvent.get());
    // Nothing to do when no timer runs for the event, when it is not a timed one, or when the
    // pushed object is the running one itself.
    if (!running || !timed || running.get() == timed)
        return;
    timed->setHours(running->hours());
    timed->setMinutes(int(running->minutes()));
    if (withSeconds) {
        timed->setSeconds(running->seconds());
        timed->setTimerRunning(running->timerRunning());
    } else {
        running->setNameWithProjectAndClientNames(timed->nameWithProjectAndClientNames());
        running->updateJobEventNameWithName(timed->jobEventName());
    }
    // Set to true but never back to false, so a caller can pass the same flag through several
    // calls and learn whether any of them found a timer.
    if (found)
        *found = true;
}

bool JobEventListController::insertInJobEvents(const JobEventGroupSpecPtr &jobEvent, const QString &parentIdentifier, qint64 index,
                                               const QString &projectIdentifier, bool moreComing)
{
    if (!jobEvent)
        return false;
    if (m_holdingPushes > 0) {
        // The arguments are captured by value, as the push runs after this call has returned. True
        // here means queued; the project is checked when the push is run, against the project
        // shown then.
        m_heldPushes.append([=, this] { insertInJobEvents(jobEvent, parentIdentifier, index, projectIdentifier, moreComing); });
        return true;
    }
    // An empty project identifier skips this check. setJobEvents relies on that, having compared
    // the project itself.
    if (!projectIdentifier.isEmpty() && (!m_currentProject || projectIdentifier != currentProjectId())) {
        qCInfo(lcPanes) << "Not going to show event because no project or wrong project is selected";
        return false;
    }
    adopt(jobEvent);
    takeRunningTime(jobEvent, true, nullptr);
    if (const JobEventGroupSpecPtr group = parentIdentifier.isEmpty() ? nullptr : jobEventSpecForId(parentIdentifier)) {
        // The group takes the child directly while held pushes are shown; the model gets the
        // finished list afterwards.
        if (m_showingHeld) {
            group->insertInChildren(jobEvent, qsizetype(index));
        } else {
            // The row told to the model is kept within the group: with 3 children, an index of -1
            // or 7 gives row 3. The change itself is passed as a function, so that the model can
            // make it together with its own.
            m_model->insertChild(group, int(index < 0 ? group->children().size() : std::min<qint64>(index, group->children().size())),
                                 [&] { group->insertInChildren(jobEvent, qsizetype(index)); });
            m_model->refreshRow(m_model->indexOf(group.get()));
        }
    } else {
        // An index out of range (-1 among them) appends.
        const qsizetype row = index < 0 || index > m_jobEvents.size() ? m_jobEvents.size() : qsizetype(index);
        m_jobEvents.insert(row, jobEvent);
        // Three events sent with moreComing true, true and false: the first two only join
        // m_jobEvents, and the third does too because the batch is pending. The outline then takes
        // all three at once further down.
        if (moreComing)
            m_batchPending = true;
        else if (!m_batchPending && !m_showingHeld)
            m_model->insertJobEvent(jobEvent, int(row));
    }
    if (moreComing || m_showingHeld)
        return true;
    if (m_batchPending) {
        // One change of the outline for the whole batch.
        m_batchPending = false;
        m_model->setJobEvents(m_jobEvents);
    }
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
    NotificationCenter::defaultCenter().post(QuickTimerGroupsNotification, jobEvent.get());
    Q_EMIT countOfJobEventsChanged();
    return true;
}

// Finds the row by identifier; the index goes no further than the record of removals. Returns true
// even when another project is shown and nothing is removed.
bool JobEventListController::removeInJobEvents(const QString &identifier, const QString &parentIdentifier, qint64 index, const QString &projectIdentifier)
{
    // Recorded ahead of the checks below, so whoever collects removals also sees those that are
    // held back or belong to another project.
    if (m_removalPushes)
        m_removalPushes->append({identifier, parentIdentifier, index});
    if (m_holdingPushes > 0) {
        m_heldPushes.append([=, this] { removeInJobEvents(identifier, parentIdentifier, -1, projectIdentifier); });
        return true;
    }
    if (projectIdentifier != currentProjectId()) {
        qCInfo(lcPanes) << "not going to show job event deletion because incorrect project is selected";
        return true;
    }
    if (!parentIdentifier.isEmpty()) {
        if (const JobEventGroupSpecPtr group = jobEventSpecForId(parentIdentifier)) {
            const qsizetype row = indexOfIdentifier(group->children(), identifier);
            if (row >= 0) {
                // This pointer keeps the child alive until both the group and the model have let
                // go of it.
                const JobEventGroupSpecPtr child = group->children().at(row);
                if (m_showingHeld) {
                    group->removeFromChildren(child);
                } else {
                    m_model->removeChild(group, int(row), [&] { group->removeFromChildren(child); });
                    m_model->refreshRow(m_model->indexOf(group.get()));
                }
            }
        }
        registry().remove(identifier);
    } else {
        // A group takes its children out of the registry with it; otherwise they could still be
        // found by identifier without having a row. The notification goes first, while the group
        // still has them.
        if (const JobEventGroupSpecPtr entry = jobEventSpecForId(identifier); entry && entry->expandable()) {
            NotificationCenter::defaultCenter().post(QuickTimerGroupsNotification, entry.get());
            for (const JobEventGroupSpecPtr &child : entry->children())
                registry().remove(child->uniqueIdentifier());
        }
        registry().remove(identifier);
        const qsizetype row = indexOfIdentifier(m_jobEvents, identifier);
        if (row >= 0) {
            m_jobEvents.removeAt(row);
            if (!m_batchPending && !m_showingHeld)
                m_model->removeJobEventAt(int(row));
        }
    }
    if (m_showingHeld)
        return true;
    Q_EMIT countOfJobEventsChanged();
    // The removed row may have been the selected one, so the selection is announced anew.
    selectionDidChange();
    return true;
}

void JobEventListController::replaceJobEvent(const QString &identifier, const QString &parentIdentifier, qint64, const JobEventGroupSpecPtr &jobEvent)
{
    if (!jobEvent)
        return;
    if (m_holdingPushes > 0) {
        m_heldPushes.append([=, this] { replaceJobEvent(identifier, parentIdentifier, -1, jobEvent); });
        return;
    }
    const int scroll = m_outline->verticalScrollBar()->value();
    bool running = false;
    // Done before asking whether the list shows the event, so a timer running for another project
    // also takes over a changed name.
    for (const JobEventGroupSpecPtr &child : jobEvent->children())
        takeRunningTime(child, false, &running);
    takeRunningTime(jobEvent, false, &running);
    if (running)
        NotificationCenter::defaultCenter().post(StatusMenuNotification);

    // Fetched before adopt, which puts the new copy under the same key; the old one is needed to
    // see which children are gone.
    const JobEventGroupSpecPtr old = jobEventSpecForId(identifier);
    // Every client hears of every user's changes: one of an event this list does not show,
    // in a group it does not show, leaves the list alone.
    if (!old && (parentIdentifier.isEmpty() || !jobEventSpecForId(parentIdentifier)))
        return;
    if (parentIdentifier.isEmpty()) {
        const qsizetype row = indexOfIdentifier(m_jobEvents, identifier);
        // Children the new copy no longer has leave the registry with the old copy.
        if (old) {
            for (const JobEventGroupSpecPtr &child : old->children()) {
                if (indexOfIdentifier(jobEvent->children(), child->uniqueIdentifier()) < 0)
                    registry().remove(child->uniqueIdentifier());
            }
        }
        // When the event comes back under a new identifier, the old key has to go, as adopt only
        // writes the new one.
        if (identifier != jobEvent->uniqueIdentifier())
            registry().remove(identifier);
        adopt(jobEvent);
        if (row >= 0) {
            m_jobEvents.replace(row, jobEvent);
            if (!m_batchPending && !m_showingHeld)
                m_model->replaceJobEventAt(int(row), jobEvent);
        }
        if (jobEvent->expandable())
            NotificationCenter::defaultCenter().post(QuickTimerGroupsNotification, jobEvent.get());
        if (m_showingHeld)
            return;
        // The new copy's row is opened again under m_restoring, so that this does not count as the
        // user opening the group.
        if (jobEvent->expanded()) {
            ++m_restoring;
            m_outline->expand(m_model->indexOf(jobEvent.get()));
            --m_restoring;
        }
        m_outline->verticalScrollBar()->setValue(scroll);
    } else if (const JobEventGroupSpecPtr group = jobEventSpecForId(parentIdentifier)) {
        const qsizetype row = indexOfIdentifier(group->children(), identifier);
        if (row >= 0) {
            // The new child needs its group, delegate and project set by hand, because adopt is
            // not used on this path.
            group->replaceObjectInChildrenAtIndex(row, jobEvent);
            jobEvent->setParent(group);
            jobEvent->setDelegate(group);
            jobEvent->setProjectSpec(m_currentProject);
        }
        group->refreshJobEventPaid();
        if (identifier != jobEvent->uniqueIdentifier())
            registry().remove(identifier);
        enter(jobEvent);
        if (m_showingHeld)
            return;
        m_model->refreshRow(m_model->indexOf(group.get()));
    } else {
        // Reached when the event is known but its group is not: there is no row to change, and
        // just the registry takes the new copy.
        enter(jobEvent);
    }
    // The selection is announced again after a delay, so that the inspector moves to the new copy.
    // With this object as context, the call is dropped if the controller is deleted first.
    QTimer::singleShot(InspectorDelay, this, [this] { selectionDidChange(); });
}

// Takes a project's complete list. A list for another project changes no rows and only sends the
// count signal again.
void JobEventListController::setJobEvents(const QList<JobEventGroupSpecPtr> &jobEvents, const QString &projectIdentifier)
{
    if (m_holdingPushes > 0) {
        m_heldPushes.append([=, this] { setJobEvents(jobEvents, projectIdentifier); });
        return;
    }
    if (projectIdentifier != currentProjectId()) {
        Q_EMIT countOfJobEventsChanged();
        return;
    }
    // The whole list replaces what is shown.
    for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents))
        event->invalidateTimer();
    m_jobEvents.clear();
    m_batchPending = true;
    // Each event goes in with moreComing set, so none reaches the outline yet. Null entries are
    // refused and the order still holds: for a, null, b the index of b is 2 while the list has 1
    // entry, so b is appended.
    for (qsizetype i = 0; i < jobEvents.size(); ++i)
        insertInJobEvents(jobEvents.at(i), QString(), i, QString(), true);
    // The rows come in the order the user chose, in one change of the outline.
    sortEventsAndChildren();
    m_batchPending = false;
    m_model->setJobEvents(m_jobEvents);
    // Comes after the model has its rows, as only those can be opened, and before the selection is
    // restored.
    restoreExpansion();
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
    Q_EMIT countOfJobEventsChanged();
    selectLastSelectedJobEvent();
}

// Sorts the data without telling the model, so a caller has to hand over the list with
// setJobEvents afterwards; sortRows is the one for rows already on screen.
void JobEventListController::sortEventsAndChildren()
{
    sortEvents(m_jobEvents, m_sort);
    for (const JobEventGroupSpecPtr &event : std::as_const(m_jobEvents)) {
        QList<JobEventGroupSpecPtr> children = event->children();
        sortEvents(children, m_sort);
        for (qsizetype i = 0; i < children.size(); ++i)
            event->replaceObjectInChildrenAtIndex(i, children.at(i));
    }
}

// Runs send with incoming pushes queued, then shows their result in one step. Calls may be nested:
// only the outermost one, which brings the counter back to 0, shows the queue.
void JobEventListController::withPushesHeld(const std::function<void()> &send)
{
    ++m_holdingPushes;
    send();
    // The counter goes down before the queue is run; otherwise each push would see it above 0 and
    // queue itself again.
    if (--m_holdingPushes == 0)
        showHeldPushes();
}

void JobEventListController::showHeldPushes()
{
    if (m_heldPushes.isEmpty())
        return;
    // The queue is emptied before it is run, so a push held later starts a new queue and this one
    // can be walked undisturbed.
    const QList<std::function<void()>> held = std::exchange(m_heldPushes, {});
    // Identifiers outlast the pushes, while the event copies and their model indexes may be
    // replaced by them.
    QStringList selected;
    for (const JobEventGroupSpecPtr &event : selectedJobEvents())
        selected.append(event->uniqueIdentifier());
    const int scroll = m_outline->verticalScrollBar()->value();
    // The copies and the registry follow each push; the outline takes the result once.
    m_showingHeld = true;
    for (const std::function<void()> &push : held)
        push();
    m_showingHeld = false;
    // A held push may have opened a batch; the complete list handed over below finishes it.
    m_batchPending = false;
    sortEventsAndChildren();
    m_model->setJobEvents(m_jobEvents);
    restoreExpansion();
    QItemSelection rows;
    for (const QString &identifier : std::as_const(selected)) {
        const JobEventGroupSpecPtr shown = jobEventSpecForId(identifier);
        // A selected event that the pushes removed has no index and drops out of the selection.
        const QModelIndex index = shown ? m_model->indexOf(shown.get()) : QModelIndex();
        if (index.isValid())
            rows.select(index, index);
    }
    if (!rows.isEmpty()) {
        // Keeps the restored selection from being handled at each step; selectionDidChange runs
        // once at the end instead.
        ++m_restoring;
        m_outline->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // NoUpdate makes the first restored row current without reducing a multiple selection to
        // that row.
        m_outline->selectionModel()->setCurrentIndex(rows.first().topLeft(), QItemSelectionModel::NoUpdate);
        --m_restoring;
    }
    m_outline->verticalScrollBar()->setValue(scroll);
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
    Q_EMIT countOfJobEventsChanged();
    selectionDidChange();
}
