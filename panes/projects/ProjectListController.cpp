/*
 * Holds the projects of the chosen clients and keeps table, menu, totals and neighbouring panes in
 * step with them. A load starts in setCurrentClients, collects pushed copies in
 * insertInProjectSpecs, then filters, sorts and shows them. The status filter splits what is held
 * into m_passing and m_statusHidden, and the search narrows m_passing to the model's rows.
 * Undoable edits leave through projectWithId, and projectChanged puts a new copy in place of the
 * old. While m_programmaticSelection is above zero, selection signals are ignored, so changes made
 * by code are not taken for the user's.
 */
#include "panes/projects/ProjectListController.h"

#include "controls/editors/ProjectDiscountControl.h"
#include "controls/editors/ProjectRateEditor.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "controls/windows/ZYRProgressController.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/Ordering.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/PaneImages.h"
#include "panes/SentCommand.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectAccessoryView.h"
#include "panes/projects/ProjectInspectorView.h"
#include "panes/projects/ProjectListModel.h"
#include "panes/projects/ProjectStatusDelegate.h"
#include "panes/projects/RetainerWindowController.h"
#include "panes/projects/SyncOptionsController.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QTextDocument>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

// These strings name stored settings, a notification, a project key and a permission rule.
// Renaming a stored one would orphan the value already saved under it.
const QString ProjectListController::SortDescriptorKey = u"projectsSortDescriptor"_s;
const QString ProjectListController::ClientColumnWidthKey = u"clientTableColumnWidth"_s;
const QString ProjectListController::ClientColumnIndexKey = u"clientTableColumnIndex"_s;
const QString ProjectListController::SelectedProjectKey = u"selectedProjectIdentifier"_s;
const QString ProjectListController::UpdateQuickTimerProjects = u"updateQuickTimerProjects"_s;
const QString ProjectListController::EditDatesWithCalendarKey = u"editDatesWithCalendar"_s;
const QString ProjectListController::StartDateKey = u"projectStartDate"_s;
const QString ProjectListController::EditProjectsRule = u"editProjects"_s;

namespace {

// The first controller built, which its destructor clears again; one built while it lives does not
// take its place.
ProjectListController *s_sharedProjects = nullptr;

const QString ClientColumn = u"clientIdentifier"_s;
const QString NumberKey = u"projectNumber"_s;
const QString CreateProjectsRule = u"createProjects"_s;
const QString DeleteProjectsRule = u"deleteProjects"_s;
// The three rules from here on are also the identifiers of the columns they hide, which
// updateForPermissionSettings relies on.
const QString BalanceRule = u"projectBalance"_s;
const QString EarningsRule = u"projectEarnings"_s;
const QString EstimateRule = u"projectEstimate"_s;

// The name the client list shows for the project's client, else the copy's own.
QString clientNameOf(const ProjectSpec &project)
{
    if (const auto client = ClientListController::clientSpecForId(project.clientIdentifier()))
        return client->clientName();
    return project.clientName();
}

// Smallest first. Numbers compare as integers, then as text without case, so that 9
// comes before 10 and "A-10" stays beside "a-10".
ProjectSpec::Comparison ascendingComparison(const QString &key)
{
    if (key == NumberKey) {
        return [](const ProjectSpec &left, const ProjectSpec &right) {
            const int byNumber = Ordering::compare(left.projectNumberAsLongLong(), right.projectNumberAsLongLong());
            return byNumber != 0 ? byNumber : Ordering::compareTexts(left.projectNumber(), right.projectNumber());
        };
    }
    if (key == ClientColumn)
        return [](const ProjectSpec &left, const ProjectSpec &right) { return Ordering::compareTexts(clientNameOf(left), clientNameOf(right)); };
    // The named comparisons run opposite to their names: "Descending:" puts the smallest
    // value first.
    if (ProjectSpec::Comparison named = ProjectSpec::comparisonNamed(key + u"Descending:"_s))
        return named;
    // The fallback for keys without a named comparison. Values that QVariant cannot order count as
    // equal, and the stable sort then leaves them in the order they had.
    return [key](const ProjectSpec &left, const ProjectSpec &right) {
        const QPartialOrdering order = QVariant::compare(left.valueForKey(key), right.valueForKey(key));
        if (order == QPartialOrdering::Less)
            return -1;
        return order == QPartialOrdering::Greater ? 1 : 0;
    };
}

// The column a stored sort key names.
QString columnOfSortKey(const QString &key)
{
    // A stored key may name the value compared instead of the column: projectNumberAsLongLong
    // becomes projectNumber, and clientName becomes clientIdentifier. A key that fits no column
    // gives an empty string, and readDefaults then falls back to the start date.
    if (key == u"projectNumberAsLongLong"_s)
        return NumberKey;
    if (key == u"clientName"_s)
        return ClientColumn;
    return ProjectListModel::columnForIdentifier(key) >= 0 ? key : QString();
}

} // namespace

// The registry receives functions that read m_model and m_inspectorView. projects() dereferences
// the model, which is built only in the body, so the registry must not call it during its own
// construction.
ProjectListController::ProjectListController(Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : Defaults::standard())
    , m_registry([this] { return projects(); },
                 [this] {
                     if (m_inspectorView)
                         m_inspectorView->commitEditing();
                 })
{
    if (!s_sharedProjects)
        s_sharedProjects = this;
    PaneImages::registerAll();
    m_model = new ProjectListModel(this);
    m_model->setEditHandler([this](int row, const QString &key, const QVariant &value) { editRow(row, key, value); });
    m_model->setDropHandler([this] { reload(); });
    // The order counts: buildView shows the sort order and filter flags read here, and buildMenu
    // makes its menu a child of the view built before it.
    readDefaults();
    buildView();
    buildMenu();
    // The earlier receiver of pushes is kept so that the destructor can put it back.
    m_previousReceiver = ProjectListReceiver::exchange(this);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ProjectListController::appWillTerminate);
    PaneRegistry::shared().registerPane(Role::ProjectList, this);
}

ProjectListController::~ProjectListController()
{
    PaneRegistry::shared().unregisterPane(Role::ProjectList, this);
    // The earlier receiver returns only if this controller still holds the place; another one may
    // have taken over since.
    if (&ProjectListReceiver::current() == this)
        ProjectListReceiver::setCurrent(m_previousReceiver);
    // The view is created without a parent, so it is deleted here; deleting null does nothing.
    delete m_view.data();
    if (s_sharedProjects == this)
        s_sharedProjects = nullptr;
}

ProjectListController *ProjectListController::sharedInstance()
{
    return s_sharedProjects;
}

// Looks only in the registry of the first controller, so the answer is null when there is no
// controller.
std::shared_ptr<ProjectSpec> ProjectListController::projectForId(const QString &identifier)
{
    return s_sharedProjects ? s_sharedProjects->m_registry.projectForId(identifier) : nullptr;
}

void ProjectListController::readDefaults()
{
    m_defaults.registerDefaults({{ClientColumnWidthKey, 50.0}, {ProjectFilter::OptionsKey, ProjectFilter::defaultOptions()}});
    m_options = ProjectFilter::defaultOptions();
    const QVariantMap stored = m_defaults.dictionaryForKey(ProjectFilter::OptionsKey);
    // Only flags that the defaults know are taken over, and each becomes 1 or 0: a stored 5 counts
    // as 1, and an unknown flag is dropped.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (m_options.contains(it.key()))
            m_options.insert(it.key(), it.value().toInt() != 0 ? 1 : 0);
    }
    updateFilterButtons();
    const QVariantMap sort = m_defaults.dictionaryForKey(SortDescriptorKey);
    const QString column = columnOfSortKey(sort.value(u"key"_s).toString());
    // Without a usable column the list sorts by start date, ascending. A known column stored
    // without a direction sorts ascending too.
    m_sort = column.isEmpty() ? SortDescriptor{StartDateKey, true} : SortDescriptor{column, sort.value(u"ascending"_s, true).toBool()};
}

void ProjectListController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(u"projectList"_s);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *filterBar = new QHBoxLayout;
    filterBar->setContentsMargins(4, 2, 4, 0);
    // Indexed by filter tag, so the titles have to stand in the order of the tag values, not in
    // the order shown to the user.
    const QString titles[ProjectFilter::TagCount] = {tr("All"), tr("Closed"), tr("Canceled"), tr("On Hold"), tr("Open"), tr("This Year")};
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag) {
        auto *button = new QToolButton(m_view);
        button->setObjectName(ProjectFilter::flagKey(tag));
        button->setText(titles[tag]);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // clicked does not fire when code sets the check state, so updating the buttons starts no
        // filtering. Its argument is the state after the click.
        connect(button, &QToolButton::clicked, this, [this, tag](bool on) { filterProjects(tag, on); });
        m_filterButtons.append(button);
    }
    // In the order a user reads them: all, this year, then the states.
    for (int tag : {ProjectFilter::ShowAll, ProjectFilter::ShowThisYear, ProjectFilter::ShowOpen, ProjectFilter::ShowOnHold, ProjectFilter::ShowCancelled,
                    ProjectFilter::ShowClosed})
        filterBar->addWidget(m_filterButtons.at(tag));
    filterBar->addStretch();
    layout->addLayout(filterBar);

    m_table = new ProjectsTableView(m_view);
    m_table->setObjectName(u"projectsTableView"_s);
    m_table->setController(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With no triggers of its own the table opens a cell editor only when code calls edit(), as
    // editCellInPlace and addNewProject do.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting belongs to sortRows, which orders m_passing as well. The view's own sorting would
    // ask the model alone whenever the indicator changes.
    m_table->setSortingEnabled(false);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDragDropOverwriteMode(true);
    m_table->setDefaultDropAction(Qt::CopyAction);
    m_table->setItemDelegateForColumn(ProjectListModel::StatusColumn, new ProjectStatusDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->setEmptyMessage(tr("Double Click\nto Add Project\nto Selected Client"));
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true);
    m_table->setWordWrap(false);
    // The widths of a first launch; stored ones replace them.
    static constexpr int FirstWidths[ProjectListModel::ColumnCount] = {160, 60, 140, 80, 80, 70, 64, 44, 60, 60, 80, 80, 80, 100};
    for (int column = 0; column < ProjectListModel::ColumnCount; ++column)
        header->resizeSection(column, FirstWidths[column]);
    m_table->columns().setFreeTextColumns({ProjectListModel::columnIdentifier(ProjectListModel::NotesColumn)});
    m_table->columns().start();
    layout->addWidget(m_table, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(4, 0, 4, 2);
    m_infoField = new QLabel(m_view);
    m_infoField->setObjectName(u"projectInfoField"_s);
    m_totalField = new QLabel(m_view);
    m_totalField->setObjectName(u"projectTotalField"_s);
    m_totalField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->addWidget(m_infoField);
    footer->addStretch();
    footer->addWidget(m_totalField);
    layout->addLayout(footer);
    m_accessory = new ProjectAccessoryView([this](const QString &projectId, const QString &clientId, const QVariant &value,
                                                  const QString &key) { return projectWithId(projectId, clientId, value, key); },
                                           m_view);
    layout->addWidget(m_accessory);
    connect(m_accessory, &ProjectAccessoryView::notesCommitted, this,
            [this](const QVariant &notes) { raisedEditorCommitted(u"projectNotes"_s, notes.toString()); });
    // The rate is narrowed to float before it is compared and sent: 0.1 as a double does not equal
    // 0.1 as a float, so a float that did not change would look like an edit.
    connect(m_accessory, &ProjectAccessoryView::rateCommitted, this,
            [this](const QVariant &rate) { raisedEditorCommitted(u"projectRate"_s, float(rate.toDouble())); });
    connect(m_accessory, &ProjectAccessoryView::discountSwitched, this, &ProjectListController::discountSwitchChanged);
    connect(m_accessory, &ProjectAccessoryView::displayCodeChosen, this, &ProjectListController::projectTypeChanged);
    m_viewport = m_table->viewport();
    // Mouse events of an item view arrive at its viewport, so a filter on the table itself would
    // miss the double-clicks.
    m_viewport->installEventFilter(this);

    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { columnClicked(ProjectListModel::columnIdentifier(column)); });
    // This has to come after setModel, which gives the table a new selection model. Changes made
    // by code are skipped here because selectRows hands the selection on itself.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_programmaticSelection)
            handOnSelection(true);
    });
    setFilterButtonStates();
    updateInfoField();
    showSortIndicator();
}

void ProjectListController::buildMenu()
{
    m_projectsMenu = new QMenu(tr("Projects"), m_view);
    m_projectsMenu->setObjectName(u"projectsMenu"_s);
    const QString titles[ProjectFilter::TagCount] = {tr("Show All Projects"),     tr("Show Closed Projects"), tr("Show Canceled Projects"),
                                                     tr("Show Projects On Hold"), tr("Show Open Projects"),   tr("Show Projects Started This Year")};
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag) {
        QAction *item = m_projectsMenu->addAction(titles[tag]);
        item->setCheckable(true);
        item->setData(tag);
        // A menu item toggles its flag.
        connect(item, &QAction::triggered, this, [this, tag] {
            // The flag in m_options decides, not the check state Qt has just flipped on the item:
            // a flag at 0 is switched on, any other value off.
            filterProjects(tag, m_options.value(ProjectFilter::flagKey(tag)).toInt() == 0);
            setFilterButtonStates();
        });
        m_filterItems.append(item);
    }
    m_projectsMenu->addSeparator();
    m_addItem = m_projectsMenu->addAction(tr("New Project"), this, &ProjectListController::addNewProject);
    m_deleteItem = m_projectsMenu->addAction(tr("Delete Project…"), this, &ProjectListController::deleteProject);
    m_projectsMenu->addSeparator();
    m_retainerItem = m_projectsMenu->addAction(tr("Retainers…"), this, &ProjectListController::openRetainers);
    m_syncOptionsItem = m_projectsMenu->addAction(tr("Calendar Sync…"), this, &ProjectListController::showSyncOptions);
    m_syncOptionsItem->setObjectName(u"syncOptionsItem"_s);
    m_classicInvoiceItem
        = m_projectsMenu->addAction(tr("Classic Invoice..."), this, [] { SubsystemEntries::shared().run(SubsystemEntries::Entry::OpenClassicInvoice); });
    m_classicInvoiceItem->setObjectName(u"classicInvoiceItem"_s);
    // Disabled until calendar sync registers its links.
    connect(&SubsystemEntries::shared(), &SubsystemEntries::entriesChanged, this, &ProjectListController::validateMenu);
    buildExportMenu();
    connect(m_projectsMenu, &QMenu::aboutToShow, this, &ProjectListController::validateMenu);
    // Sets the states once now, so the items are right even before the menu first opens.
    validateMenu();
}

// Runs whenever the menu is about to show and when the subsystem entries change. The billing tab
// switches off the items for filtering, adding, deleting, retainers, sync and classic invoice,
// while those in m_selectionItems depend on the selection alone.
void ProjectListController::validateMenu()
{
    const MainWindow *window = AppController::mainWindow();
    const bool billing = window && window->billingTabSelected();
    const bool oneClient = m_handedClients.size() == 1;
    for (QAction *item : std::as_const(m_filterItems)) {
        item->setChecked(m_options.value(ProjectFilter::flagKey(item->data().toInt())).toInt() != 0);
        item->setEnabled(oneClient && !billing);
    }
    m_addItem->setEnabled(oneClient && !billing);
    m_deleteItem->setEnabled(selectedProject() != nullptr && !billing);
    m_retainerItem->setEnabled(selectedProject() != nullptr && !billing);
    m_syncOptionsItem->setEnabled(selectedProject() != nullptr && !billing && SubsystemEntries::shared().calendarLinksAvailable());
    for (QAction *item : std::as_const(m_selectionItems))
        item->setEnabled(selectedProject() != nullptr);
    m_classicInvoiceItem->setEnabled(selectedProjects().size() == 1 && !billing
                                     && SubsystemEntries::shared().available(SubsystemEntries::Entry::OpenClassicInvoice));
}

// Built on first use and kept, so later calls get the same controller.
RetainerWindowController *ProjectListController::retainerWindowController()
{
    if (!m_retainers)
        m_retainers = new RetainerWindowController(this);
    return m_retainers;
}

void ProjectListController::openRetainers()
{
    QStringList identifiers;
    for (const auto &project : selectedProjects())
        identifiers.append(project->uniqueIdentifier());
    if (identifiers.isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    retainerWindowController()->runRetainerSheetOnWindow(m_table->window(), identifiers);
}

// False means that no sheet opened, either for want of a project or of calendar links, or because
// the rule forbids edits. True says only that it opened, since the user's answer comes later.
bool ProjectListController::showSyncOptions()
{
    const std::shared_ptr<ProjectSpec> project = selectedProject();
    SubsystemEntries &entries = SubsystemEntries::shared();
    if (!project || !entries.calendarLinksAvailable()) {
        UserInterfaceServices::current().beep();
        return false;
    }
    if (ruleIsSet(EditProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return false;
    }
    // A sheet left from an earlier call goes first, so that two sheets cannot apply their settings
    // side by side.
    delete m_syncSheet.data();
    m_syncSheet = new SyncOptionsController(m_table->window());
    SyncOptionsController *sheet = m_syncSheet;
    // Closing destroys the sheet, so other code must not keep a plain pointer to it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setCalendars(entries.calendarLinks(), project->calendarIdentifier());
    sheet->setSyncDirection(project->syncDirection());
    sheet->setSyncWithCalendar(project->syncWithiCal());
    // The sheet is the context of this connection, which therefore ends with it. The calendar
    // chosen so far is passed back by identifier, so a refresh does not lose the choice; an empty
    // identifier stands for none.
    connect(sheet, &SyncOptionsController::refreshCalendars, sheet, [sheet] {
        const std::shared_ptr<JUVCalendar> chosen = sheet->selectedCalendar();
        sheet->setCalendars(SubsystemEntries::shared().calendarLinks(), chosen ? chosen->calendarIdentifier() : QString());
    });
    // The project the sheet opened for, even if the selection moves meanwhile.
    const QString projectId = project->uniqueIdentifier();
    // Deletion on close is deferred to the event loop, so the sheet can still be read when
    // accepted arrives.
    connect(sheet, &QDialog::accepted, this, [this, projectId, sheet] { applySyncOptions(projectId, *sheet); });
    sheet->open();
    return true;
}

SyncOptionsController *ProjectListController::syncOptionsSheet() const
{
    return m_syncSheet.data();
}

// Looks the project up again, since it may have gone while the sheet was open, and then does
// nothing. Each of the three settings is passed on only if it differs from the project's, so
// accepting an untouched sheet sends nothing.
void ProjectListController::applySyncOptions(const QString &projectId, const SyncOptionsController &sheet)
{
    const std::shared_ptr<ProjectSpec> project = m_registry.projectForId(projectId);
    if (!project)
        return;
    const std::shared_ptr<JUVCalendar> calendar = sheet.selectedCalendar();
    const QString calendarId = calendar ? calendar->calendarIdentifier() : QString();
    if (calendarId != project->calendarIdentifier())
        project->setCalendar(calendar);
    if (sheet.syncDirection() != project->syncDirection())
        projectWithId(projectId, project->clientIdentifier(), sheet.syncDirection(), u"syncDirection"_s);
    // The switch last: turned on, it asks the first sync's question of the calendar just set.
    if (sheet.syncWithCalendar() != project->syncWithiCal())
        project->setSyncWithiCal(sheet.syncWithCalendar());
}

QWidget *ProjectListController::paneView()
{
    return m_view;
}

bool ProjectListController::isFirstResponderController() const
{
    return m_table && m_table->hasFocus();
}

// True means that the action is forbidden or the amount hidden, not that it is allowed: callers
// refuse when this returns true.
bool ProjectListController::ruleIsSet(const QString &rule) const
{
    return InterfaceHooks::current().permissionRuleIsSet(rule);
}

// --- Queries ---

const QList<std::shared_ptr<ProjectSpec>> &ProjectListController::projects() const
{
    return m_model->projects();
}

// Joins the two ways of being hidden: projects in m_passing that have no row because of the
// search, then those the status filter set aside.
QList<std::shared_ptr<ProjectSpec>> ProjectListController::hiddenProjects() const
{
    const QSet<const ProjectSpec *> shown = listedSet();
    QList<std::shared_ptr<ProjectSpec>> hidden;
    for (const auto &each : m_passing) {
        if (!shown.contains(each.get()))
            hidden.append(each);
    }
    return hidden + m_statusHidden;
}

// Holds plain pointers for quick lookup, which stay good only while the rows keep their copies.
// Build it anew after a change of rows.
QSet<const ProjectSpec *> ProjectListController::listedSet() const
{
    QSet<const ProjectSpec *> shown;
    for (const auto &each : m_model->projects())
        shown.insert(each.get());
    return shown;
}

// Counts the selection of the client list itself when there is one, and otherwise the clients last
// handed in.
int ProjectListController::selectedClientCount() const
{
    const ClientListController *clients = ClientListController::sharedInstance();
    return clients ? int(clients->selectedClients().size()) : int(m_handedClients.size());
}

// The topmost selected row, not the one clicked first, because selectedProjects walks the rows
// downwards.
std::shared_ptr<ProjectSpec> ProjectListController::selectedProject() const
{
    const QList<std::shared_ptr<ProjectSpec>> selected = selectedProjects();
    return selected.isEmpty() ? nullptr : selected.first();
}

QList<std::shared_ptr<ProjectSpec>> ProjectListController::selectedProjects() const
{
    // Read from the selection's ranges: the selection model's own list of selected rows
    // looks each row up among all ranges, which takes the square of the rows.
    std::vector<bool> chosen(size_t(m_model->rowCount()), false);
    // Marking rows first puts the result in table order and lists a row once even if ranges
    // overlap. Ranges 5 to 6 and 2 to 3 give 2, 3, 5, 6. Rows beyond the model's end are ignored.
    for (const QItemSelectionRange &range : m_table->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom() && row < int(chosen.size()); ++row)
            chosen[size_t(row)] = true;
    }
    QList<std::shared_ptr<ProjectSpec>> selected;
    for (int row = 0; row < int(chosen.size()); ++row) {
        if (!chosen[size_t(row)])
            continue;
        if (auto project = m_model->project(row))
            selected.append(project);
    }
    return selected;
}

bool ProjectListController::estimateSelected() const
{
    const auto project = selectedProject();
    return project && project->projectDisplayCode() == ProjectSpec::EstimateList;
}

QString ProjectListController::invoiceActionTitle() const
{
    return estimateSelected() ? tr("Estimate") : tr("Invoice");
}

// --- Selection ---

void ProjectListController::selectRows(const QList<int> &rows)
{
    // A counter instead of a flag, so that an inner change ending does not unmute the signals
    // while an outer one is still under way.
    ++m_programmaticSelection;
    // Runs of neighbouring rows make one range each: the selection model's work grows
    // with the square of its ranges.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelection selection;
    // Each pass takes one run of neighbours. Rows 7, 2, 4, 3 are sorted to 2, 3, 4, 7 and become
    // the ranges 2 to 4 and 7 to 7.
    for (qsizetype at = 0; at < sorted.size();) {
        qsizetype end = at;
        while (end + 1 < sorted.size() && sorted.at(end + 1) == sorted.at(end) + 1)
            ++end;
        selection.select(m_model->index(sorted.at(at), 0), m_model->index(sorted.at(end), ProjectListModel::ColumnCount - 1));
        at = end + 1;
    }
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.isEmpty()) {
        // The current row is the first one asked for, not the topmost. NoUpdate moves the current
        // index without touching the selection just made.
        m_table->selectionModel()->setCurrentIndex(m_model->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
        m_table->scrollTo(m_model->index(rows.first(), 0));
    }
    --m_programmaticSelection;
    // The muted signals are replaced by this single call, made for an empty list too. It counts as
    // a change by code and so keeps the undo stack.
    handOnSelection(false);
}

// A null project or one without a row gives false and leaves the selection as it was.
bool ProjectListController::selectProject(const std::shared_ptr<ProjectSpec> &project)
{
    const int row = project ? m_model->rowOf(project->uniqueIdentifier()) : -1;
    if (row < 0)
        return false;
    selectRows({row});
    return true;
}

// The status filter is opened first because only listed projects have a row to select. A search
// text can still keep the project out, and then the result is false.
bool ProjectListController::showProject(const std::shared_ptr<ProjectSpec> &project)
{
    // A project opened from a file shows whatever its status.
    filterProjects(ProjectFilter::ShowAll, true);
    return selectProject(project);
}

bool ProjectListController::showProjects(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    // The projects of documents show whatever their status.
    filterProjects(ProjectFilter::ShowAll, true);
    return selectProjects(projects);
}

// Selects the projects it finds and returns false if even one is null or not listed. An empty list
// clears the selection and returns true.
bool ProjectListController::selectProjects(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    QList<int> rows;
    bool all = true;
    for (const auto &project : projects) {
        const int row = project ? m_model->rowOf(project->uniqueIdentifier()) : -1;
        if (row < 0)
            all = false;
        else
            rows.append(row);
    }
    selectRows(rows);
    return all;
}

void ProjectListController::selectAllProjects()
{
    QList<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row)
        rows.append(row);
    selectRows(rows);
}

// Restores the project that handOnSelection stored in the client's preferences. If nothing is
// stored, or the stored project has no row now, the selection is cleared, which still informs the
// other panes.
void ProjectListController::selectLastSelectedProject()
{
    const ClientListController *clients = ClientListController::sharedInstance();
    QString identifier;
    if (clients && m_currentClient)
        identifier = clients->preferencesDictionaryForId(m_currentClient->uniqueIdentifier()).value(SelectedProjectKey).toString();
    const int row = identifier.isEmpty() ? -1 : m_model->rowOf(identifier);
    selectRows(row < 0 ? QList<int>() : QList<int>{row});
}

void ProjectListController::selectionDidChange()
{
    handOnSelection(false);
}

// Passes the first selected project, or null, to the other panes, the accessory view and an open
// inspector, then announces it. Edits call it as well, with false, to refresh those views while
// the selection stays the same.
void ProjectListController::handOnSelection(bool byUser)
{
    // An undo must not reach a project the user has left.
    if (byUser)
        sharedUndoStack().clear();
    const std::shared_ptr<ProjectSpec> project = selectedProject();
    // The Workday tab follows the job event list, which reloads for the project.
    for (Role role : {Role::JobEventList, Role::ToDoList, Role::FileCabinet}) {
        if (ShellPane *pane = PaneRegistry::shared().pane(role))
            pane->setCurrentProject(project, true);
    }
    m_accessory->populateFields(project);
    if (!project)
        m_accessory->setFieldsBlank();
    if (m_inspectorView)
        m_inspectorView->setProject(project);
    ClientListController *clients = ClientListController::sharedInstance();
    // Only a single real client gets its selection remembered; with several clients, or All
    // Clients, the row says nothing about what to restore for one of them. An empty selection is
    // not stored, so the last project stays remembered.
    if (project && clients && m_handedClients.size() == 1 && !m_handedClients.first()->isAllClient()) {
        const QString clientId = m_handedClients.first()->uniqueIdentifier();
        // The whole dictionary is read, changed and written back, so the client's other
        // preferences survive.
        QVariantMap preferences = clients->preferencesDictionaryForId(clientId);
        preferences.insert(SelectedProjectKey, project->uniqueIdentifier());
        clients->setPreferencesDictionaryForId(clientId, preferences);
    }
    Q_EMIT selectedProjectChanged(project);
    PaneRegistry::shared().selectionChanged(Role::ProjectList);
}

bool ProjectListController::setColumnMenuItem(QAction *item)
{
    m_table->columns().setMenuItemForSubmenu(item);
    return true;
}

int ProjectListController::selectedItemCount() const
{
    return int(selectedProjects().size());
}

int ProjectListController::selectedProjectDisplayCode() const
{
    const std::shared_ptr<ProjectSpec> project = selectedProject();
    return project ? project->projectDisplayCode() : 0;
}

// --- Loading ---

void ProjectListController::setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    // A cell being edited commits when its editor loses the focus.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_table->viewport()->isAncestorOf(focus))
        m_table->setFocus(Qt::OtherFocusReason);
    // This keeps the list as it was handed in, with All Clients as one entry, while
    // m_currentClients receives the real clients that entry stands for. reload depends on the
    // first, the matching of pushed projects on the second.
    m_handedClients = clients;
    m_table->setEmptyMessage(clients.isEmpty() ? tr("Select Client\nand Double Click\n to Add a Project") : tr("Double Click\nto Add a Project"));
    // Has to run before placeClientColumn, which may take the column away and its width and
    // position with it.
    storeClientColumn();
    const bool allClients = clients.size() == 1 && clients.first()->isAllClient();
    // The client column is shown only when rows can belong to different clients.
    placeClientColumn(clients.size() > 1 || allClients);
    // All Clients stands for every client; the service knows no projects of its own.
    m_currentClients.clear();
    m_askedClients.clear();
    for (const auto &client : clients) {
        if (!client->isAllClient()) {
            m_currentClients.append(client);
        } else if (ClientListController *list = ClientListController::sharedInstance()) {
            // UniqueConnection below drops a repeated connection, so reloading under All Clients
            // does not make clientsArrived run several times for one signal.
            m_currentClients.append(list->nonGroupClients());
            // Queued: the push that brings a client is not yet done with it.
            connect(list, &ClientListController::clientsArrived, this, &ProjectListController::clientsArrived,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        }
    }
    // What is held has to go before the requests, because insertInProjectSpecs appends without
    // looking for duplicates while m_loading is set.
    m_passing.clear();
    m_statusHidden.clear();
    m_registry.clear();
    ++m_programmaticSelection;
    m_model->setProjects({});
    --m_programmaticSelection;
    // With no real client to ask, the entry handed in becomes the current one, or null for an
    // empty list.
    if (m_currentClients.isEmpty())
        m_currentClient = clients.isEmpty() ? nullptr : clients.first();

    // Projects pushed while this is set are only collected in m_passing. The steps after the loop
    // then filter, sort and show them in one go instead of row by row.
    m_loading = true;
    for (const auto &client : std::as_const(m_currentClients)) {
        // Set before the request, since a project pushed during it takes this client as its
        // delegate when its own owner is not in the list.
        m_currentClient = client;
        // The first failure ends the loop, so a lost server brings up one alert and not one for
        // each client.
        if (!requestProjectsOf(client))
            break;
    }
    m_loading = false;
    if (!m_ignoreFilterBecauseOfInsert)
        applyFilter();
    // Sorting comes after the filter, so hidden projects cost nothing, and before showPassing,
    // which takes over the order of m_passing for the rows.
    sortPassing();
    showPassing();
    if (m_handedClients.size() == 1 && !allClients)
        selectLastSelectedProject();
    else
        selectRows({});
}

bool ProjectListController::requestProjectsOf(const std::shared_ptr<ClientSpec> &client)
{
    // Noted before the answer is known, so clientsArrived does not ask for this client a second
    // time, even after a failure. The next load starts with an empty set.
    m_askedClients.insert(client->uniqueIdentifier());
    if (NetClientController::sharedInstance().gateway().requestProjectsForClientWithId(client->uniqueIdentifier()))
        return true;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Network Error"),
                                              tr("Could not connect to server, please make sure the server is running or try re-launching the Juvo client."));
    // The in-process service has nothing to reconnect to; a server is looked for again.
    if (!AppController::singleUserVersion()) {
        NetClientController::sharedInstance().disconnectFromServer();
        NetClientController::sharedInstance().setupBrowser();
    }
    return false;
}

void ProjectListController::clientsArrived(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    // The signal was queued, so the user may have left All Clients in the meantime.
    if (!showsAllClients())
        return;
    for (const auto &client : clients) {
        // A project pushed for the client may have listed it already, but not its others.
        if (m_askedClients.contains(client->uniqueIdentifier()))
            continue;
        const QString identifier = client->uniqueIdentifier();
        if (std::none_of(m_currentClients.cbegin(), m_currentClients.cend(),
                         [&identifier](const std::shared_ptr<ClientSpec> &each) { return each->uniqueIdentifier() == identifier; }))
            m_currentClients.append(client);
        if (!requestProjectsOf(client))
            return;
    }
}

bool ProjectListController::showsAllClients() const
{
    return std::any_of(m_handedClients.cbegin(), m_handedClients.cend(), [](const std::shared_ptr<ClientSpec> &client) { return client->isAllClient(); });
}

// The argument is m_handedClients itself, passed by reference, so setCurrentClients must not clear
// that list before it has read it. The selection afterwards comes from the stored preference of a
// single client and is empty otherwise.
void ProjectListController::reload()
{
    setCurrentClients(m_handedClients);
}

void ProjectListController::storeClientColumn()
{
    const int logical = ProjectListModel::ClientColumn;
    QHeaderView *header = m_table->horizontalHeader();
    // A hidden section reports a width of 0, which would overwrite the width worth remembering.
    if (header->isSectionHidden(logical))
        return;
    m_defaults.setValue(ClientColumnWidthKey, double(header->sectionSize(logical)));
    m_defaults.setValue(ClientColumnIndexKey, m_table->columns().indexOfTableColumnWithIdentifier(ClientColumn));
}

void ProjectListController::placeClientColumn(bool shown)
{
    if (!shown) {
        m_table->columns().removeTableColumns({ClientColumn});
        return;
    }
    // The stored width is a double and the header counts whole pixels; readDefaults registers 50
    // for the case that none was stored.
    m_table->columns().showColumnFirst(ClientColumn, qRound(m_defaults.doubleForKey(ClientColumnWidthKey)));
}

// Moves projects one way only, from m_passing to m_statusHidden, so a wider filter does not bring
// anything back through this call alone. Those kept stay in their order.
void ProjectListController::applyFilter()
{
    const ProjectFilter filter = projectFiltersPredicate();
    if (filter.acceptsAll())
        return;
    QList<std::shared_ptr<ProjectSpec>> kept;
    for (const auto &project : std::as_const(m_passing)) {
        if (filter.accepts(*project))
            kept.append(project);
        else
            m_statusHidden.append(project);
    }
    m_passing = kept;
}

bool ProjectListController::passesSearch(const ProjectSpec &project) const
{
    // One field is searched, chosen by m_searchType, for the text at any place and without regard
    // to case: "lot" finds "Pilot". An empty text or an unknown type lets every project pass.
    if (m_searchText.isEmpty())
        return true;
    QString field;
    switch (m_searchType) {
    case NameSearch:
        field = project.projectName();
        break;
    case NumberSearch:
        field = project.projectNumber();
        break;
    case NotesSearch:
        field = project.projectNotes();
        break;
    case ClientNameSearch:
        field = clientNameOf(project);
        break;
    default:
        return true;
    }
    return field.contains(m_searchText, Qt::CaseInsensitive);
}

// Rebuilds registry and rows from m_passing, so projects left out by the search are not added to
// either. The order is taken as it stands, which is why sorting has to be done before.
void ProjectListController::showPassing()
{
    QList<std::shared_ptr<ProjectSpec>> listed;
    m_registry.clear();
    for (const auto &project : std::as_const(m_passing)) {
        if (!passesSearch(*project))
            continue;
        listed.append(project);
        m_registry.addProject(project);
    }
    // Replacing the rows can change the selection, which must not look like a choice by the user
    // and clear the undo stack. Callers that need a selection set it afterwards.
    ++m_programmaticSelection;
    m_model->setProjects(listed);
    --m_programmaticSelection;
    updateProjectTotalsField();
    updateInfoField();
}

// --- Pushes ---

void ProjectListController::insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qint64, bool moreComing)
{
    if (!project)
        return;
    // A project held already is replaced: a client's projects asked for after it arrived
    // and a push of one of them may both bring it. A load starts from none.
    const auto same = [&project](const std::shared_ptr<ProjectSpec> &each) { return each->uniqueIdentifier() == project->uniqueIdentifier(); };
    if (!m_loading && (std::any_of(m_passing.cbegin(), m_passing.cend(), same) || std::any_of(m_statusHidden.cbegin(), m_statusHidden.cend(), same))) {
        projectChanged(project, project->clientIdentifier());
        return;
    }
    const QString owner = project->clientIdentifier();
    const auto shown = std::find_if(m_currentClients.cbegin(), m_currentClients.cend(),
                                    [&owner](const std::shared_ptr<ClientSpec> &client) { return client->uniqueIdentifier() == owner; });
    std::shared_ptr<ClientSpec> listed = shown != m_currentClients.cend() ? *shown : nullptr;
    // All Clients shows the clients added after it was chosen as well.
    if (!listed && !owner.isEmpty() && showsAllClients()) {
        // The owner is looked up in the client list and joins m_currentClients, so its next
        // project is matched without this lookup.
        listed = ClientListController::clientSpecForId(owner);
        if (listed)
            m_currentClients.append(listed);
    }
    // A project moved to a client this list does not show is pushed all the same.
    if (!m_loading && !owner.isEmpty() && !listed)
        return;
    // During a load a project whose owner is not listed gets the client being asked for as its
    // delegate.
    project->setDelegate(listed ? listed : m_currentClient);
    m_passing.append(project);
    // The rest is per-row work, which setCurrentClients does once for the whole load.
    if (m_loading)
        return;
    m_registry.addProject(project);
    // The new row goes to the end and is not sorted in; it takes its place at the next sort.
    if (passesSearch(*project))
        m_model->appendProject(project);
    // Within a series of pushes, the filter, the totals and the info field wait for the last
    // project.
    if (moreComing)
        return;
    if (!m_ignoreFilterBecauseOfInsert && !projectFiltersPredicate().acceptsAll()) {
        // The filter only ever adds to the hidden list, so a changed count shows that something
        // was hidden. Only then are the rows rebuilt.
        const qsizetype hiddenBefore = m_statusHidden.size();
        applyFilter();
        if (m_statusHidden.size() != hiddenBefore)
            showPassing();
    }
    updateProjectTotalsField();
    updateInfoField();
    NotificationCenter::defaultCenter().post(UpdateQuickTimerProjects, project.get());
}

void ProjectListController::removeInProjectSpecs(const QString &projectIdentifier, qint64)
{
    // The notification goes out first, while the registry can still supply the project. If it
    // finds none, null is posted.
    const std::shared_ptr<ProjectSpec> registered = m_registry.projectForId(projectIdentifier);
    NotificationCenter::defaultCenter().post(UpdateQuickTimerProjects, registered.get());
    const auto sameIdentifier = [&projectIdentifier](const std::shared_ptr<ProjectSpec> &each) { return each->uniqueIdentifier() == projectIdentifier; };
    m_passing.removeIf(sameIdentifier);
    m_statusHidden.removeIf(sameIdentifier);
    m_registry.removeProject(projectIdentifier);
    const int row = m_model->rowOf(projectIdentifier);
    if (row < 0) {
        // One the filters or the search hid still counted among all of them.
        updateInfoField();
        return;
    }
    // Has to be asked before the row goes, because removing it changes the selection.
    const bool wasSelected = m_table->selectionModel()->isRowSelected(row, {});
    ++m_programmaticSelection;
    m_model->removeProjectAt(row);
    --m_programmaticSelection;
    // The row that took its place in the table, else the one above; the pushed index
    // counts within the project's client and names another row here.
    if (wasSelected) {
        // With five rows, removing row 4 leaves four, and the smaller of 4 and 3 selects the new
        // last row. Removing row 1 selects the project that moved up to 1. An emptied table clears
        // the selection.
        const int count = m_model->rowCount();
        selectRows(count == 0 ? QList<int>() : QList<int>{qMin(row, count - 1)});
    }
    updateProjectTotalsField();
    updateInfoField();
}

// Puts the new copy wherever the old one is held: both lists, the registry and the row. It does
// not filter or sort again, so the project keeps its place for now even if its status or sort
// value changed.
void ProjectListController::projectChanged(const std::shared_ptr<ProjectSpec> &project, const QString &)
{
    if (!project)
        return;
    const QString identifier = project->uniqueIdentifier();
    project->setDelegate(ClientListController::clientSpecForId(project->clientIdentifier()));
    // The copies are replaced in place, which keeps the sort order of m_passing. The hidden list
    // is covered too, so that a project shown again later is not an outdated copy.
    for (QList<std::shared_ptr<ProjectSpec>> *list : {&m_passing, &m_statusHidden}) {
        for (auto &each : *list) {
            if (each->uniqueIdentifier() == identifier)
                each = project;
        }
    }
    m_registry.addProject(project);
    const int row = m_model->rowOf(identifier);
    if (row < 0)
        return;
    const std::shared_ptr<ProjectSpec> selected = selectedProject();
    m_model->replaceProjectAt(row, project);
    updateProjectTotalsField();
    // Old and new copy are different objects, so the identifiers are compared. The views are
    // refreshed directly and not through handOnSelection, which leaves the stored preference alone
    // and announces a refresh instead of a new selection.
    if (selected && selected->uniqueIdentifier() == identifier) {
        if (ShellPane *events = PaneRegistry::shared().pane(Role::JobEventList))
            events->setCurrentProject(project, false);
        m_accessory->populateFields(project);
        if (m_inspectorView)
            m_inspectorView->setProject(project);
        Q_EMIT selectedProjectRefreshed(project);
    }
}

// --- Fields ---

QString ProjectListController::totalsText() const
{
    Decimal balance = Decimal::fromInt(0);
    Decimal earnings = Decimal::fromInt(0);
    // Only the listed rows are added up; projects hidden by status or search do not count. The
    // sums are kept as Decimal, not double.
    for (const auto &project : m_model->projects()) {
        balance = balance + Decimal::fromDouble(project->projectBalance());
        earnings = earnings + Decimal::fromDouble(project->projectEarnings());
    }
    QStringList parts;
    // A set rule leaves its amount out: with the balance rule set only the earnings show, and with
    // both set the text is empty. With neither set, a slash separates the two.
    if (!ruleIsSet(BalanceRule))
        parts.append(localizedString(balance));
    if (!ruleIsSet(EarningsRule))
        parts.append(localizedString(earnings));
    return parts.join(u'/');
}

void ProjectListController::updateProjectTotalsField()
{
    m_totalField->setText(totalsText());
}

QString ProjectListController::infoText() const
{
    const qsizetype listed = m_model->rowCount();
    // With 12 projects in m_passing, 9 rows and 4 set aside by status, 12 - 9 + 4 = 7 are hidden
    // and the text says 9 of 16.
    const qsizetype hidden = m_passing.size() - listed + m_statusHidden.size();
    if (hidden <= 0)
        return tr("No projects filtered out");
    return tr("Showing %1 of %2 projects").arg(listed).arg(listed + hidden);
}

void ProjectListController::updateInfoField()
{
    m_infoField->setText(infoText());
}

// --- Edits ---

void ProjectListController::editRow(int row, const QString &key, const QVariant &value)
{
    const std::shared_ptr<ProjectSpec> project = m_model->project(row);
    if (!project)
        return;
    // Nothing to send for the value the copy has already.
    if (project->valueForKey(key) == value)
        return;
    // Going through projectWithId gives a cell edit the rule check and an undo step.
    projectWithId(project->uniqueIdentifier(), project->clientIdentifier(), value, key);
}

// The bare send shared by projectWithId, its undo step and sendWithoutUndo: it checks no rule and
// records nothing. After a failure the connection tells the cases apart. If it is gone, the held
// copy is shown again; if it stands, the list is loaded anew. False is returned only after the
// user has seen an alert.
bool ProjectListController::sendEdit(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key)
{
    NetClientController &connection = NetClientController::sharedInstance();
    if (connection.gateway().projectWithId(projectId, clientId, value, key))
        return true;
    if (!connection.isConnected()) {
        // Nothing can be asked of a server that is gone: the pane goes back to the copy it
        // holds, which is what was stored.
        UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Critical, tr("Connection Lost"),
            tr("Juvo Client lost its connection to Juvo Server, so the change of the project was not saved. Please make sure the server is "
               "running, then make the change again."));
        // Putting the same copy in again redraws its row, so that a value just typed there does
        // not appear to be stored.
        if (const std::shared_ptr<ProjectSpec> stored = m_registry.projectForId(projectId))
            projectChanged(stored, clientId);
        handOnSelection(false);
        return false;
    }
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, tr("Server Error"),
        tr("The %1 could not be found and/or modified on the server.  Perhaps it was deleted by another user or is in use by another user.")
            .arg(tr("project")));
    // The copy held here may be out of date, or the project gone, so the projects are asked for
    // again.
    reload();
    return false;
}

// The undoable way to change a project: check the rule, remember the old value, send, then record.
// Nothing is recorded unless the send succeeded.
bool ProjectListController::projectWithId(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key)
{
    if (ruleIsSet(EditProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return false;
    }
    const std::shared_ptr<ProjectSpec> before = m_registry.projectForId(projectId);
    // Read before the send, which may already bring a new copy into the registry and with it the
    // new value. A project that is not found gives an invalid value.
    const QVariant oldValue = before ? before->valueForKey(key) : QVariant();
    if (!sendEdit(projectId, clientId, value, key))
        return false;
    // The callback uses sendEdit on purpose: through projectWithId, an undo would push another
    // command onto the stack while the stack is still undoing.
    sharedUndoStack().push(new SentCommand<QVariant>(
        tr("Project Change"), [this, projectId, clientId, key](const QVariant &sent) { sendEdit(projectId, clientId, sent, key); }, oldValue, value));
    // After a change of one of these keys, the selection is handed on again so that the panes
    // depending on it are refreshed. As a change by code it spares the command just pushed.
    static const QStringList refreshing = {u"projectPaidStatus"_s, u"projectStatus"_s, u"projectInvoiced"_s, u"projectDiscounted"_s, u"projectDiscountRate"_s};
    if (refreshing.contains(key))
        handOnSelection(false);
    // The project is looked up again here, since the send may have replaced the copy read into
    // before.
    if (key == u"projectName"_s)
        NotificationCenter::defaultCenter().post(UpdateQuickTimerProjects, m_registry.projectForId(projectId).get());
    return true;
}

// Returns true on every path, including the beeps and the permissions alert. A project needs one
// real client as its owner, so All Clients is turned away like an empty or multiple choice.
bool ProjectListController::addNewProject()
{
    if (m_handedClients.size() == 1 && m_handedClients.first()->isAllClient()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    if (ruleIsSet(CreateProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return true;
    }
    if (m_handedClients.size() != 1) {
        UserInterfaceServices::current().beep();
        return true;
    }
    ProjectSpec fresh;
    // The new project gets its identifier here, before the insert, which lets the row be found
    // afterwards wherever the push put it.
    const QString identifier = fresh.uniqueIdentifier();
    m_currentClient = m_handedClients.first();
    // Keeps the status filter from hiding the new project when its push arrives during the insert.
    // The flag covers that one call and has to be lowered right after it, or later loads would go
    // unfiltered.
    m_ignoreFilterBecauseOfInsert = true;
    NetClientController::sharedInstance().gateway().insertProjectOnServer(fresh, m_currentClient->uniqueIdentifier(), m_model->rowCount());
    m_ignoreFilterBecauseOfInsert = false;
    // No row means that the project did not arrive or that the search text hides it; there is then
    // nothing to select or edit.
    const int row = m_model->rowOf(identifier);
    if (row < 0)
        return true;
    selectRows({row});
    // Both ways of naming the project start from its name cell, so a hidden name column ends here
    // with the row selected.
    if (!m_table->columns().tableColumnIsVisible(u"projectName"_s))
        return true;
    // Alt names the project in its cell; otherwise the inspector opens at it.
    if (QGuiApplication::keyboardModifiers() & Qt::AltModifier) {
        // The table takes the focus before the editor opens in it.
        m_table->setFocus(Qt::OtherFocusReason);
        m_table->edit(m_model->index(row, ProjectListModel::NameColumn));
    } else {
        showPopUpInspectorAtPoint(cellPoint(ProjectListModel::NameColumn));
    }
    return true;
}

void ProjectListController::deleteProject()
{
    if (ruleIsSet(DeleteProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return;
    }
    const qsizetype count = selectedProjects().size();
    if (count == 0) {
        UserInterfaceServices::current().beep();
        return;
    }
    const QString text = tr("Delete %1 selected %2?\nThis operation can not be undone.").arg(count).arg(count == 1 ? tr("project") : tr("projects"));
    // The answer is compared with the place of Delete in the list of buttons: 0 is Cancel and 1 is
    // Delete.
    if (UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Permanently Delete Project"), text,
                                                  {tr("Cancel"), tr("Delete")})
        == 1)
        deleteObjectFromKeyDown();
}

// Removes the selected projects without checking the rule or asking, so both have to be done
// beforehand, as deleteProject does.
void ProjectListController::deleteObjectFromKeyDown()
{
    // The list is taken once at the start, because the removals can change rows and selection
    // while the loop runs.
    const QList<std::shared_ptr<ProjectSpec>> doomed = selectedProjects();
    if (doomed.isEmpty())
        return;
    // Taking the focus back ends a cell edit that is still open before its project goes.
    m_table->setFocus(Qt::OtherFocusReason);
    const bool progress = doomed.size() >= ProgressFromCount;
    if (progress)
        ZYRProgressController::sharedInstance().setMaxValue(double(doomed.size()));
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Kept in a local pointer because m_currentClient can be set anew by a load during the loop.
    const std::shared_ptr<ClientSpec> client = m_currentClient;
    for (const auto &project : doomed) {
        // Running timers are stopped while the project is still there to stop them on.
        if (project->timerRunning())
            project->stopAllTimers(this);
        // The row is looked up anew each time, since the rows below a removed project move up.
        gateway.removeProjectWithIdOnServer(project->uniqueIdentifier(), project->clientIdentifier(), m_model->rowOf(project->uniqueIdentifier()));
        if (progress)
            ZYRProgressController::sharedInstance().incrementBy(1.0);
    }
    if (ClientListController *clients = ClientListController::sharedInstance(); clients && !(client && client->clientStatus() == 1))
        clients->refreshClientsMaintainSelection();
    if (progress)
        ZYRProgressController::sharedInstance().hide();
}

// --- Sorting ---

void ProjectListController::setSortDescriptor(const SortDescriptor &descriptor)
{
    // Stores the order here and in the settings but moves no rows; callers follow it with
    // sortRows. readDefaults reads the same two entries at the next start.
    m_sort = descriptor;
    m_defaults.setValue(SortDescriptorKey, QVariantMap{{u"key"_s, descriptor.key}, {u"ascending"_s, descriptor.ascending}});
}

// Sorting again by the same key keeps its direction, while columnClicked turns it round. A new key
// starts ascending, and an empty one means the start date.
void ProjectListController::sortWithIdentifier(const QString &identifier)
{
    const QString key = identifier.isEmpty() ? StartDateKey : identifier;
    setSortDescriptor({key, m_sort.key == key ? m_sort.ascending : true});
    sortRows();
}

void ProjectListController::columnClicked(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    // A first click on a column sorts it ascending, a second descending, a third ascending again.
    // Another column starts over with ascending.
    setSortDescriptor({identifier, m_sort.key == identifier ? !m_sort.ascending : true});
    sortRows();
}

void ProjectListController::sortPassing()
{
    const ProjectSpec::Comparison comparison = ascendingComparison(m_sort.key);
    const bool ascending = m_sort.ascending;
    // Descending order swaps the two projects instead of negating the result. Negation would call
    // equal projects smaller than each other, which a sort must not be told; this way equal ones
    // keep their order in both directions.
    std::stable_sort(m_passing.begin(), m_passing.end(),
                     [&](const auto &a, const auto &b) { return ascending ? comparison(*a, *b) < 0 : comparison(*b, *a) < 0; });
}

// Reorders without asking the server or running the search again: the rows shown now are picked
// out of the sorted m_passing, so the model gets the same projects in a new order. Comparing by
// pointer works because projectChanged puts the same copy into list and row.
void ProjectListController::sortRows()
{
    sortPassing();
    const QSet<const ProjectSpec *> shown = listedSet();
    QList<std::shared_ptr<ProjectSpec>> listed;
    for (const auto &project : std::as_const(m_passing)) {
        if (shown.contains(project.get()))
            listed.append(project);
    }
    m_model->reorder(listed);
    showSortIndicator();
    // The selected project may have moved out of sight, so the table follows it.
    if (const auto selected = selectedProject())
        m_table->scrollTo(m_model->index(m_model->rowOf(selected->uniqueIdentifier()), 0));
}

// Only moves the arrow. As the view's own sorting is off, setting the indicator does not sort
// anything.
void ProjectListController::showSortIndicator()
{
    const int column = ProjectListModel::columnForIdentifier(m_sort.key);
    m_table->horizontalHeader()->setSortIndicator(column, m_sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// --- Printing ---

bool ProjectListController::printDocument()
{
    // The dialog writes the user's choices into this printer, which is why printTable receives it.
    // Cancelling prints nothing and still returns true.
    QPrinter printer;
    QPrintDialog dialog(&printer, m_table->window());
    if (dialog.exec() == QDialog::Accepted)
        printTable(printer);
    return true;
}

void ProjectListController::printTable(QPrinter &printer)
{
    // The shown columns in their order, every row, one page wide; the document numbers
    // the pages at their foot.
    const QHeaderView *header = m_table->horizontalHeader();
    QList<int> columns;
    // Walks the visual positions and maps them to logical columns, so columns the user has moved
    // are printed where they stand on screen.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    // arg replaces only a percent sign followed by a digit, so the one in the table width stays as
    // it is.
    QString html = u"<h3>%1</h3><table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\"><tr>"_s.arg(tr("Projects").toHtmlEscaped());
    for (int column : std::as_const(columns))
        html += u"<th>%1</th>"_s.arg(m_model->headerData(column, Qt::Horizontal).toString().toHtmlEscaped());
    html += u"</tr>"_s;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        html += u"<tr>"_s;
        for (int column : std::as_const(columns)) {
            const QModelIndex index = m_model->index(row, column);
            QString text = index.data().toString();
            // A cell with a check state prints a tick or stays empty, whatever its text; other
            // cells have no such value and print their text.
            if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid())
                text = check.toInt() == Qt::Checked ? u"\u2713"_s : QString();
            // Project texts are free text: unescaped, a name such as "A <new> B" would be read as
            // markup and lose its middle.
            html += u"<td>%1</td>"_s.arg(text.toHtmlEscaped());
        }
        html += u"</tr>"_s;
    }
    html += u"</table>"_s;
    QTextDocument document;
    document.setHtml(html);
    document.print(&printer);
}

// --- Rules ---

void ProjectListController::updateForPermissionSettings(const QVariantMap &rules)
{
    QStringList removed;
    // A rule that is missing from the map counts as not set, and its column is left as it is. The
    // estimate has a column to hide but no part in the totals.
    for (const QString &rule : {EarningsRule, BalanceRule, EstimateRule}) {
        if (rules.value(rule).toBool())
            removed.append(rule);
    }
    m_table->columns().removeTableColumns(removed);
    // The totals ask ruleIsSet and not the map passed in, so the new rules have to be in force
    // before this method is called.
    updateProjectTotalsField();
}
