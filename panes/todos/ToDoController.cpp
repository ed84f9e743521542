/*
 * Shows one project's to-dos in a table with a filter, sorting and a popup inspector, and sends
 * edits to the service. The full list is m_allToDos; filterToDoItems passes the rows the filter
 * allows to the model. An edit does not touch the list itself: it is sent through awaitPush, and
 * the push that answers it, handled by one of the FromServer methods, updates the list and the
 * shared registry. An undo command is pushed after a successful send and replays through the same
 * sending methods, so undo and redo also return as pushes.
 */
#include "panes/todos/ToDoController.h"

#include "controls/cells/ImageAndTextCell.h"
#include "controls/cells/PriorityButtonCell.h"
#include "controls/lists/ToDoTableView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "controls/windows/PopupPointLocator.h"
#include "foundation/SharedInstances.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/PanesLogging.h"
#include "panes/SentCommand.h"
#include "panes/todos/ToDoImages.h"
#include "panes/todos/ToDoInspectorView.h"
#include "panes/todos/ToDoListModel.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace TK = ProjectToDoKeys;

const QString ToDoController::FilterStateKey = u"toDoFilterState"_s;

namespace {

// One table for the whole program, keyed by identifier, so that each controller finds the newest
// copy of a to-do. It also holds to-dos of projects that are not shown, because pushes register
// them too.
QHash<QString, ProjectToDoSpecPtr> &toDoRegistry()
{
    static constinit SharedInstance<QHash<QString, ProjectToDoSpecPtr>> table(SharedInstances::Stage::Copies);
    return table.ensure();
}

// Compares identifiers, not pointers, since a push brings a new object for a to-do already listed.
// Gives -1 when there is none.
qsizetype indexOfToDo(const QList<ProjectToDoSpecPtr> &toDos, const QString &identifier)
{
    for (qsizetype i = 0; i < toDos.size(); ++i) {
        if (toDos.at(i)->uniqueIdentifier() == identifier)
            return i;
    }
    return -1;
}

// Bool counts as a number so that a switch value of true can match a stored 1. Floating point
// types are left out, as sameValue compares through toLongLong and would drop their fractions.
bool isNumeric(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Whether a new value is the one the copy holds: texts with nothing equal to empty,
// switches and numbers by value, dates by moment.
bool sameValue(const QVariant &held, const QVariant &given)
{
    // Text comes first: an invalid variant turns into an empty string, so notes that were never
    // set equal an emptied field and no change is sent.
    if (held.typeId() == QMetaType::QString || given.typeId() == QMetaType::QString)
        return held.toString() == given.toString();
    if (held.typeId() == QMetaType::QDateTime || given.typeId() == QMetaType::QDateTime)
        return held.toDateTime() == given.toDateTime();
    // A held 1 and a given true both become 1, so ticking a completed to-do once more is no
    // change.
    if (isNumeric(held) && isNumeric(given))
        return held.toLongLong() == given.toLongLong();
    return held == given;
}

// The stored values of a copy, as the service reads a to-do sent back into its project.
QVariantMap storedValues(const ProjectToDoSpec &toDo)
{
    QVariantMap values;
    // Null texts are left out, while empty but non-null ones are kept, so the two stay distinct in
    // the values sent back.
    const auto insertText = [&values](const QString &key, const QString &text) {
        if (!text.isNull())
            values.insert(key, text);
    };
    insertText(TK::Name, toDo.name());
    insertText(TK::Notes, toDo.notes());
    if (toDo.dueDate().isValid())
        values.insert(TK::DueDate, toDo.dueDate());
    insertText(TK::AssignedTo, toDo.assignedTo());
    values.insert(TK::Completed, toDo.completed());
    values.insert(TK::Priority, int(toDo.priority()));
    values.insert(TK::HasDueDate, toDo.hasDueDate());
    values.insert(TK::HasAlarm, toDo.hasAlarm());
    values.insert(TK::DaysBeforeDueDate, toDo.daysBeforeDueDate());
    // The identifier goes along, so a deletion that is undone brings back the same to-do and not a
    // new one.
    values.insert(TK::UniqueIdentifier, toDo.uniqueIdentifier());
    if (toDo.lastModifiedDate().isValid())
        values.insert(TK::LastModifiedDate, toDo.lastModifiedDate());
    insertText(TK::CalEventID, toDo.calEventID());
    insertText(TK::ProjectIdentifier, toDo.projectIdentifier());
    values.insert(TK::ICalLinkType, toDo.iCalLinkType());
    return values;
}

} // namespace

// The order matters: the model has to exist before buildView gives it to the table, and the
// controller takes over as receiver of pushes once its view is complete, because the push handlers
// use the table and the model.
ToDoController::ToDoController(Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : Defaults::standard())
{
    ToDoImages::registerAll();
    // Written just when nothing is stored, so the user's earlier choice survives.
    if (!m_defaults.objectForKey(FilterStateKey).isValid())
        m_defaults.setValue(FilterStateKey, int(AllToDos));
    m_model = new ToDoListModel(this);
    m_model->setEditHandler([this](const ProjectToDoSpecPtr &toDo, const QString &key, const QVariant &value) { return setCellValue(toDo, key, value); });
    buildView();
    // The receiver in place before is remembered, and the destructor puts it back.
    m_previousReceiver = ToDoListReceiver::exchange(this);
    PaneRegistry::shared().registerPane(PaneRegistry::Role::ToDoList, this);
}

ToDoController::~ToDoController()
{
    PaneRegistry::shared().unregisterPane(PaneRegistry::Role::ToDoList, this);
    // Put back only while this controller is still the receiver. If another has taken over since,
    // restoring the old one would cut that one off from its pushes.
    if (&ToDoListReceiver::current() == this)
        ToDoListReceiver::setCurrent(m_previousReceiver);
    // Both are deleted here because the view was created without a parent. Deleting a null pointer
    // does nothing, so it does not matter if one is already gone.
    delete m_popup.data();
    delete m_view.data();
}

// --- Registry ---

void ToDoController::addProjectToDoSpec(const ProjectToDoSpecPtr &toDo)
{
    // Insert replaces the entry under the same identifier, so the latest copy wins. To-dos without
    // an identifier are skipped; they would all share one empty key.
    if (toDo && !toDo->uniqueIdentifier().isEmpty())
        toDoRegistry().insert(toDo->uniqueIdentifier(), toDo);
}

void ToDoController::removeProjectToDoSpec(const ProjectToDoSpecPtr &toDo)
{
    if (toDo)
        toDoRegistry().remove(toDo->uniqueIdentifier());
}

ProjectToDoSpecPtr ToDoController::registeredToDo(const QString &identifier)
{
    return toDoRegistry().value(identifier);
}

void ToDoController::resetRegistry()
{
    toDoRegistry().clear();
}

ProjectToDoSpecPtr ToDoController::projectToDoSpecWithId(const QString &identifier) const
{
    return registeredToDo(identifier);
}

NetClientGateway ToDoController::toDosGateway()
{
    return NetClientController::sharedInstance().gateway();
}

// --- View ---

void ToDoController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(u"toDoList"_s);
    // Lets eventFilter see the view being hidden, which closes the inspector along with it.
    m_view->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_table = new ToDoTableView(m_view);
    m_table->setObjectName(u"toDoTableView"_s);
    m_table->setController(this);
    // setModel gives the table a new selection model, so it has to come before the connection to
    // selectionModel() further down, which would otherwise listen to the old one.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view opens no editor by its own triggers; editCellInPlace does it after the permission
    // check.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off: header clicks go to tableColumnClicked, which sorts m_allToDos
    // and has the service sort as well.
    m_table->setSortingEnabled(false);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->setItemDelegateForColumn(ToDoListModel::PriorityColumn, new PriorityButtonCell(m_table));
    auto *nameCell = new ImageAndTextCell(m_table);
    nameCell->setAlignVertically(true);
    m_table->setItemDelegateForColumn(ToDoListModel::NameColumn, nameCell);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setMinimumSectionSize(22);
    header->resizeSection(ToDoListModel::CompletedColumn, 26);
    header->resizeSection(ToDoListModel::PriorityColumn, 26);
    header->setSectionResizeMode(ToDoListModel::NameColumn, QHeaderView::Stretch);
    header->resizeSection(ToDoListModel::AssignedToColumn, 90);
    layout->addWidget(m_table, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 2);
    m_filterPopUp = new QComboBox(m_view);
    m_filterPopUp->setObjectName(u"toDoFilterPopUp"_s);
    m_filterPopUp->addItem(tr("Completed"), int(CompletedOnly));
    m_filterPopUp->addItem(tr("Not Completed"), int(OpenOnly));
    m_filterPopUp->addItem(tr("All"), int(AllToDos));
    // Rows are found by the state in their item data, so the order of the popup need not follow
    // the state numbers.
    m_filterPopUp->setCurrentIndex(m_filterPopUp->findData(filterState()));
    bar->addWidget(m_filterPopUp);
    bar->addStretch(1);
    m_iCalMenu = new QMenu(m_view);
    m_iCalMenu->setObjectName(u"iCalMenu"_s);
    m_makeiCalToDo = m_iCalMenu->addAction(tr("Make Calendar To Do"), this, [this] { makeiCalToDo(); });
    m_makeiCalToDo->setData(0);
    m_importiCalToDos = m_iCalMenu->addAction(tr("Import Calendar To Dos"), this, [this] { importiCalToDos(); });
    m_importiCalToDos->setData(1);
    m_iCalButton = new QToolButton(m_view);
    m_iCalButton->setObjectName(u"iCalButton"_s);
    m_iCalButton->setText(tr("Calendar"));
    m_iCalButton->setPopupMode(QToolButton::InstantPopup);
    m_iCalButton->setMenu(m_iCalMenu);
    bar->addWidget(m_iCalButton);
    layout->addLayout(bar);

    connect(m_filterPopUp, &QComboBox::activated, this, [this](int index) { toDoFilterChanged(m_filterPopUp->itemData(index).toInt()); });
    connect(header, &QHeaderView::sectionClicked, this, &ToDoController::tableColumnClicked);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ToDoController::selectionDidChange);
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (QGuiApplication::keyboardModifiers() & Qt::AltModifier)
            editCellInPlace(index);
    });
    // Puts the state without a project in place: message, column, empty list and menu items. It
    // comes last because it uses the table, the model and the menu actions made above.
    setCurrentProject(nullptr, true);
}

QWidget *ToDoController::paneView()
{
    return m_view;
}

bool ToDoController::isFirstResponderController() const
{
    return m_table && m_table->hasFocus();
}

int ToDoController::selectedItemCount() const
{
    // Counts rows, not cells, so a selected row counts once however many columns it has.
    return int(m_table->selectionModel()->selectedRows().size());
}

bool ToDoController::makeCalendarToDo()
{
    makeiCalToDo();
    // True even when nothing was selected or the calendar refused; it does not tell whether a
    // to-do was made.
    return true;
}

bool ToDoController::importCalendarToDos()
{
    importiCalToDos();
    return true;
}

bool ToDoController::filterToDos(int state)
{
    toDoFilterChanged(state);
    return true;
}

void ToDoController::updateAssignedToColumn()
{
    // Only a workgroup assigns to-dos to its users.
    m_table->setColumnHidden(ToDoListModel::AssignedToColumn, AppController::singleUserVersion());
}

void ToDoController::validateCommands()
{
    // Making calendar to-dos needs a selected row, importing them needs a project. Whether that
    // project has a linked calendar is checked when the import runs.
    m_makeiCalToDo->setEnabled(selectedToDoSpec() != nullptr);
    m_importiCalToDos->setEnabled(m_currentProject != nullptr);
}

// --- Project and list ---

const QList<ProjectToDoSpecPtr> &ToDoController::toDos() const
{
    return m_model->toDos();
}

QString ToDoController::currentProjectId() const
{
    return m_currentProject ? m_currentProject->uniqueIdentifier() : QString();
}

void ToDoController::setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload)
{
    // Compared by identifier, so a newer copy of the project shown is taken over below without
    // another fetch unless reload is set. Two null projects do not count as the same, which lets a
    // null project empty the list each time.
    const bool sameProject = project && m_currentProject && project->uniqueIdentifier() == m_currentProject->uniqueIdentifier();
    m_currentProject = project;
    if (sameProject && !reload)
        return;
    // An add begun before the switch or reload must not open the inspector for a to-do that
    // arrives afterwards.
    m_isAddingNewToDo = false;
    m_table->setEmptyMessage(project ? tr("Double Click\nto Add a To Do") : tr("Select Project\nand Double Click\nto Add a To Do"));
    updateAssignedToColumn();
    setToDos(project ? fetchToDos(*project) : QList<ProjectToDoSpecPtr>());
}

QList<ProjectToDoSpecPtr> ToDoController::fetchToDos(const ProjectSpec &project)
{
    QList<ProjectToDoSpecPtr> toDos;
    const auto stored = toDosGateway().toDosForProjectWithId(project.uniqueIdentifier());
    // No result from the service is treated like a project without to-dos: the list becomes empty.
    for (const std::shared_ptr<ProjectToDo> &toDo : stored.value_or(QList<std::shared_ptr<ProjectToDo>>())) {
        auto spec = std::make_shared<ProjectToDoSpec>(*toDo);
        // Each copy carries its project, which storedValues sends along when the to-do is deleted
        // or put back.
        spec->setProjectIdentifier(project.uniqueIdentifier());
        toDos.append(spec);
    }
    return toDos;
}

void ToDoController::sortProjectToDos(const QString &sortKey, const QString &projectIdentifier)
{
    toDosGateway().sortProjectToDosWithKey(sortKey, projectIdentifier);
}

void ToDoController::setToDos(const QList<ProjectToDoSpecPtr> &toDos)
{
    m_allToDos = toDos;
    for (const ProjectToDoSpecPtr &toDo : toDos)
        addProjectToDoSpec(toDo);
    // A project the service has not sorted yet comes in the order the arrow shows.
    if (!m_sortKey.isEmpty())
        ProjectToDoSpec::sortToDos(m_allToDos, ProjectToDoSpec::comparisonNamed(m_sortKey));
    filterToDoItems();
    // Called directly because Qt emits no selectionChanged when a model reset clears the
    // selection; inspector and menu items would keep their old state.
    selectionDidChange();
}

void ToDoController::reloadToDos()
{
    setCurrentProject(m_currentProject, true);
}

ProjectToDoSpecPtr ToDoController::selectedToDoSpec() const
{
    const QItemSelectionModel *selection = m_table->selectionModel();
    // With several rows selected, the current one wins: with rows 2 and 5 selected and 5 current,
    // the result is row 5. The current row can also be one that was just deselected, hence the
    // check that it is selected.
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), {}))
        return m_model->toDoAt(current.row());
    // Falls back to the first row Qt reports, or null when nothing is selected.
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->toDoAt(rows.first().row());
}

QList<ProjectToDoSpecPtr> ToDoController::selectedToDos() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Qt reports rows in the order of the selection. Sorted, a deletion or a calendar export runs
    // from the top of the table to the bottom.
    std::sort(rows.begin(), rows.end());
    QList<ProjectToDoSpecPtr> selected;
    for (int row : std::as_const(rows))
        selected.append(m_model->toDoAt(row));
    return selected;
}

bool ToDoController::selectToDo(const QString &identifier)
{
    // rowOf searches the rows shown, so a to-do hidden by the filter gives false and leaves the
    // selection as it was.
    const int row = m_model->rowOf(identifier);
    if (row < 0)
        return false;
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, ToDoListModel::NameColumn), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(m_model->index(row, ToDoListModel::NameColumn));
    return true;
}

void ToDoController::selectionDidChange()
{
    refillInspector();
    validateCommands();
    PaneRegistry::shared().selectionChanged(PaneRegistry::Role::ToDoList);
}

// --- Filter ---

int ToDoController::filterState() const
{
    const qint64 state = m_defaults.integerForKey(FilterStateKey);
    // A stored number outside the range falls back to all to-dos. The check relies on
    // CompletedOnly being the lowest state and AllToDos the highest.
    return state >= CompletedOnly && state <= AllToDos ? int(state) : int(AllToDos);
}

bool ToDoController::isListed(const ProjectToDoSpec &toDo) const
{
    // Only the value 1 means completed. Anything else counts as open, so the two filters together
    // cover the full list without overlap.
    switch (filterState()) {
    case CompletedOnly:
        return toDo.completed() == 1;
    case OpenOnly:
        return toDo.completed() != 1;
    default:
        return true;
    }
}

void ToDoController::filterToDoItems()
{
    // m_allToDos stays complete. Indexes sent to the service are places in that list and not table
    // rows, which differ as soon as the filter hides something.
    QList<ProjectToDoSpecPtr> listed;
    listed.reserve(m_allToDos.size());
    for (const ProjectToDoSpecPtr &toDo : std::as_const(m_allToDos)) {
        if (isListed(*toDo))
            listed.append(toDo);
    }
    m_model->setToDos(listed);
}

void ToDoController::toDoFilterChanged(int state)
{
    // An unknown state is not stored; the popup is then set back to the state in force.
    if (state >= CompletedOnly && state <= AllToDos)
        m_defaults.setValue(FilterStateKey, state);
    m_filterPopUp->setCurrentIndex(m_filterPopUp->findData(filterState()));
    // The list follows the pushes, so the filter needs no new list from the service;
    // the selected to-dos that stay listed stay selected.
    filterToDoItems();
    selectionDidChange();
}

// --- Sorting ---

void ToDoController::tableColumnClicked(int column)
{
    const QString identifier = ToDoListModel::columnIdentifier(column);
    if (identifier.isEmpty())
        return;
    // The first click on a column names its "Ascending" comparison, each further one the
    // other.
    const bool ascending = m_sortColumn == identifier ? !m_sortKey.endsWith(u"Ascending:"_s) : true;
    // Both are set before sortWithIdentifier, which would otherwise see a column change and
    // replace the key with the "Descending" one. Repeated clicks on one column thus give
    // Ascending, Descending, Ascending.
    m_sortColumn = identifier;
    m_sortKey = identifier + (ascending ? u"Ascending:"_s : u"Descending:"_s);
    sortWithIdentifier(identifier);
}

void ToDoController::sortWithIdentifier(const QString &identifier)
{
    // An empty identifier stands for the completed column.
    const QString column = identifier.isEmpty() ? TK::Completed : identifier;
    // A column not sorted yet sorts by its "Descending" comparison.
    if (column != m_sortColumn) {
        m_sortColumn = column;
        m_sortKey = column + u"Descending:"_s;
    }
    if (!ProjectToDoSpec::comparisonNamed(m_sortKey)) {
        qCWarning(lcPanes) << "no to-do comparison named" << m_sortKey;
        return;
    }
    // The service sorts its stored to-dos by the same key, and sortAll then orders the local list
    // to match instead of fetching it again. Without a project there is nothing for the service to
    // sort.
    if (m_currentProject)
        sortProjectToDos(m_sortKey, currentProjectId());
    sortAll();
    showSortIndicator();
}

void ToDoController::sortAll()
{
    ProjectToDoSpec::sortToDos(m_allToDos, ProjectToDoSpec::comparisonNamed(m_sortKey));
    filterToDoItems();
}

void ToDoController::showSortIndicator()
{
    QHeaderView *header = m_table->horizontalHeader();
    // A sort by something that is not a table column gives -1, and the arrow is hidden.
    const int column = ToDoListModel::columnForIdentifier(m_sortColumn);
    header->setSortIndicatorShown(column >= 0);
    // The named comparisons run against their names: "Ascending" puts the largest value
    // first. The arrow tells the order the rows are really in.
    const bool largestFirst = m_sortKey.endsWith(u"Ascending:"_s);
    header->setSortIndicator(column, largestFirst ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- Editing ---

bool ToDoController::mayEditToDos() const
{
    return !m_usesServerToDoItems && !ClientList::userIsCheckedout();
}

void ToDoController::runServerAlertPanel()
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("To Do Items"),
                                              tr("The current to do items are being made available from Juvo Server or you do not have "
                                                 "permission to edit them, only their status can be changed.  Consult with your system "
                                                 "administrator for more info."));
}

void ToDoController::refused()
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Server Error"),
                                              tr("The to do item could not be found and/or modified on the server.  Perhaps it was deleted by "
                                                 "another user or is in use by another user."));
    // The local list may no longer match the service after a refusal, so it is fetched again.
    reloadToDos();
}

// Runs send and judges it by the push that comes in meanwhile. The FromServer handlers set
// m_answer when the to-do's identifier equals m_awaited, so both members have to be set before
// send is called. Arrived together with a true result is success. No push, or a push with a false
// result, ends in refused.
bool ToDoController::awaitPush(const QString &identifier, const std::function<bool()> &send)
{
    // The service answers a request it took with its push, before the request returns.
    m_awaited = identifier;
    m_answer = Answer::Waiting;
    const bool sent = send();
    const Answer answer = m_answer;
    // Cleared as soon as send is done, so a later push for the same to-do is not taken for an
    // answer.
    m_awaited.clear();
    if (answer == Answer::Arrived && sent)
        return true;
    // A reported miss has already alerted and reloaded.
    if (answer != Answer::Reported)
        refused();
    return false;
}

bool ToDoController::sendChange(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier)
{
    return awaitPush(identifier, [&] { return toDosGateway().toDoWithId(identifier, value, key, projectIdentifier); });
}

bool ToDoController::toDoWithId(const QString &identifier, const QVariant &value, const QString &key, const QString &projectIdentifier)
{
    // The completed state may be changed even in a locked list, as the alert tells the user.
    if (key != TK::Completed && !mayEditToDos()) {
        runServerAlertPanel();
        return false;
    }
    const ProjectToDoSpecPtr entry = registeredToDo(identifier);
    // Read before sending, while the registry still holds the copy from before the change. This is
    // the value undo sends.
    const QVariant oldValue = entry ? entry->valueForKey(key) : QVariant();
    // An unchanged value succeeds without a request and without an undo step. A to-do missing from
    // the registry is sent anyway, since there is nothing to compare with.
    if (entry && sameValue(oldValue, value))
        return true;
    if (!sendChange(identifier, value, key, projectIdentifier))
        return false;
    // Only a change the service took can be undone.
    sharedUndoStack().push(new SentCommand<QVariant>(
        tr("To Do Change"), [this, identifier, key, projectIdentifier](const QVariant &sent) { sendChange(identifier, sent, key, projectIdentifier); },
        oldValue, value));
    return true;
}

bool ToDoController::setCellValue(const ProjectToDoSpecPtr &toDo, const QString &column, const QVariant &value)
{
    if (!toDo)
        return false;
    // The given value is ignored for the image column: an edit there moves on to the next priority
    // and is sent under the priority key.
    if (column == TK::PriorityImage)
        return toDoWithId(toDo->uniqueIdentifier(), toDo->nextPriority(), TK::Priority, currentProjectId());
    return toDoWithId(toDo->uniqueIdentifier(), value, column, currentProjectId());
}

bool ToDoController::shouldEditTableColumn(int column, bool optionHeld)
{
    // The alert comes before the result, so a locked list explains itself even when optionHeld is
    // false and no editor would open.
    if (ToDoListModel::columnIdentifier(column) != TK::Completed && !mayEditToDos()) {
        runServerAlertPanel();
        return false;
    }
    return optionHeld;
}

void ToDoController::editCellInPlace(const QModelIndex &index)
{
    // The flags are tested first, so a cell that cannot be edited at all does not bring up the
    // permission alert.
    if (index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable) && shouldEditTableColumn(index.column(), true))
        m_table->edit(index);
}

bool ToDoController::addToDo()
{
    if (!mayEditToDos()) {
        runServerAlertPanel();
        // The result is true on each path, refusals included, because the user has already been
        // told by an alert or a beep.
        return true;
    }
    if (!m_currentProject) {
        UserInterfaceServices::current().beep();
        return true;
    }
    // The tab is shown before the add, because the answering push opens the inspector at a point
    // in this table.
    if (AppController *app = AppController::sharedInstance(); app && app->window())
        app->window()->showInfoTab(MainWindow::ToDosTab);
    // A new to-do is open: a list of completed ones alone would hide it.
    if (filterState() == CompletedOnly)
        toDoFilterChanged(AllToDos);
    // Set before the request, because the push arrives while insertInToDos is still running and
    // reads the flag to decide whether to open the inspector.
    m_isAddingNewToDo = true;
    const bool added = insertInToDos(std::make_shared<ProjectToDo>(), -1);
    // Without this, the next to-do pushed into the project, perhaps by another user, would open
    // the inspector.
    if (!added)
        m_isAddingNewToDo = false;
    return true;
}

bool ToDoController::sendPresence(const QVariantMap &values, qint64 index, const QString &projectIdentifier, bool present)
{
    // Rebuilt from the stored values each time, so add, undo and redo name the same identifier,
    // the one awaitPush waits for.
    const ProjectToDoPtr toDo = ProjectToDo::loadWithDictionary(values);
    // The lambda captures by reference, which holds because awaitPush runs it before returning and
    // does not keep it.
    return awaitPush(toDo->uniqueIdentifier(), [&] {
        const NetClientGateway gateway = toDosGateway();
        return present ? gateway.insertToDo(*toDo, index, projectIdentifier) : gateway.removeToDo(*toDo, index, projectIdentifier);
    });
}

bool ToDoController::insertInToDos(const std::shared_ptr<ProjectToDo> &toDo, qint64 index)
{
    if (!m_currentProject || !toDo) {
        UserInterfaceServices::current().beep();
        return false;
    }
    // Taken once, before sending. The command keeps these values together with the project, so
    // undo reaches the right project even after another one has been selected.
    const QVariantMap values = toDo->dictionary();
    const QString projectId = currentProjectId();
    if (!sendPresence(values, index, projectId, true))
        return false;
    // The two last arguments are the presence before and after: undo sends false and takes the
    // to-do out, redo sends true and puts it back.
    sharedUndoStack().push(new SentCommand<bool>(
        tr("Add To Do"), [this, values, index, projectId](bool present) { sendPresence(values, index, projectId, present); }, false, true));
    return true;
}

bool ToDoController::removeToDo()
{
    if (!mayEditToDos()) {
        runServerAlertPanel();
        return true;
    }
    const QList<ProjectToDoSpecPtr> selected = selectedToDos();
    // The one case that gives false: nothing was selected, so nothing was done.
    if (selected.isEmpty())
        return false;
    QUndoStack &undo = sharedUndoStack();
    // Several deletions become one undo step. The loop ends by break, so the macro is closed even
    // when one of them is refused.
    if (selected.size() > 1)
        undo.beginMacro(tr("Delete To Do"));
    // A refusal has alerted and reloaded the list: the rest of the selection is stale.
    for (const ProjectToDoSpecPtr &toDo : selected) {
        // The index is looked up anew for each to-do, as the push for the one before has already
        // shortened the list. Deleting places 2 and 3 records 2 and 2. Undo runs backwards: the
        // second returns to 2, then the first to 2, which moves the second to 3 again.
        if (!removeInToDos(toDo, indexOfToDo(m_allToDos, toDo->uniqueIdentifier())))
            break;
    }
    if (selected.size() > 1)
        undo.endMacro();
    return true;
}

bool ToDoController::removeInToDos(const ProjectToDoSpecPtr &toDo, qint64 index)
{
    if (!m_currentProject || !toDo) {
        UserInterfaceServices::current().beep();
        return false;
    }
    // The values come from the copy before it is taken out; the command needs them to put the
    // to-do back at the same index.
    const QVariantMap values = storedValues(*toDo);
    const QString projectId = currentProjectId();
    if (!sendPresence(values, index, projectId, false))
        return false;
    // The reverse of an addition: present before, absent after, so undo sends true.
    sharedUndoStack().push(new SentCommand<bool>(
        tr("Delete To Do"), [this, values, index, projectId](bool present) { sendPresence(values, index, projectId, present); }, true, false));
    return true;
}

// --- Pushes ---

void ToDoController::insertInToDosFromServer(const ProjectToDoSpecPtr &toDo, qint64 index)
{
    // Handles the user's own additions and those of others alike. An index below 0 or past the end
    // appends: with 3 to-dos, both -1 and 5 become place 3.
    if (!toDo)
        return;
    // Noted before the project is compared. Undo can put a to-do back into a project that is not
    // shown, and awaitPush would take that for a refusal if the method returned first.
    if (toDo->uniqueIdentifier() == m_awaited)
        m_answer = Answer::Arrived;
    addProjectToDoSpec(toDo);
    // Other users' changes reach every list: only a to-do of the project shown joins it.
    if (!m_currentProject || toDo->projectIdentifier() != currentProjectId())
        return;
    // By identifier: a copy listed already is replaced, never listed twice.
    if (const qsizetype listed = indexOfToDo(m_allToDos, toDo->uniqueIdentifier()); listed >= 0)
        m_allToDos.replace(listed, toDo);
    else
        m_allToDos.insert(index < 0 || index > m_allToDos.size() ? m_allToDos.size() : qsizetype(index), toDo);
    filterToDoItems();
    // A to-do the filter hides cannot be selected, and no inspector opens for it.
    if (!selectToDo(toDo->uniqueIdentifier()))
        return;
    // Holding Alt during an add selects the new row without opening the inspector.
    if (m_isAddingNewToDo && !(QGuiApplication::keyboardModifiers() & Qt::AltModifier)) {
        m_isAddingNewToDo = false;
        showPopUpInspectorAtPoint(popupPointForColumn(*m_table, ToDoListModel::NameColumn, m_model->rowOf(toDo->uniqueIdentifier())));
    }
}

// The index is not used: the place is searched by identifier, because the local order can differ
// from the service's.
void ToDoController::removeInToDosFromServer(const ProjectToDoSpecPtr &toDo, qint64)
{
    if (!toDo)
        return;
    if (toDo->uniqueIdentifier() == m_awaited)
        m_answer = Answer::Arrived;
    // Removed from the registry whatever its project, while the list changes only if the to-do is
    // in it.
    removeProjectToDoSpec(toDo);
    const qsizetype listed = indexOfToDo(m_allToDos, toDo->uniqueIdentifier());
    if (listed < 0)
        return;
    m_allToDos.removeAt(listed);
    filterToDoItems();
}

void ToDoController::replaceToDoWithIdFromServer(const QString &identifier, const ProjectToDoSpecPtr &toDo)
{
    // A null to-do means the service did not find it. Marking the answer as Reported keeps
    // awaitPush from adding a second alert and reload to the ones made here.
    if (!toDo) {
        if (identifier == m_awaited)
            m_answer = Answer::Reported;
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("To Do Items"),
                                                  tr("Juvo could not find the to do item, it was probably deleted on the server. Juvo will now "
                                                     "refresh the to do items for this project."));
        reloadToDos();
        return;
    }
    if (identifier == m_awaited)
        m_answer = Answer::Arrived;
    if (const qsizetype listed = indexOfToDo(m_allToDos, identifier); listed >= 0) {
        // A copy without a project gets the one shown, since a to-do found in this list belongs to
        // it.
        if (toDo->projectIdentifier().isEmpty())
            toDo->setProjectIdentifier(currentProjectId());
        m_allToDos.replace(listed, toDo);
    }
    // The replacement can carry a different identifier; the old key would otherwise keep leading
    // to the outdated copy.
    if (identifier != toDo->uniqueIdentifier())
        toDoRegistry().remove(identifier);
    addProjectToDoSpec(toDo);
    // Asked before filtering, while the model still holds the old copy under the old identifier.
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    const bool wasSelected = selected && selected->uniqueIdentifier() == identifier;
    filterToDoItems();
    // The selected row may stay the same, in which case the table reports no change. This call
    // brings the new values into the inspector.
    if (wasSelected)
        selectionDidChange();
}

void ToDoController::setUsesServerToDoItems(bool uses)
{
    m_usesServerToDoItems = uses;
    // The switch decides whether fields may be edited, so an open inspector is brought up to date
    // at once.
    refillInspector();
}

// --- Inspector ---

void ToDoController::setFieldsEditable(bool editable)
{
    // The caller can lock the fields but cannot unlock them while the list may not be edited.
    if (m_popupView)
        m_popupView->setFieldsEditable(editable && mayEditToDos(), selectedToDoSpec());
}

bool ToDoController::eventFilter(QObject *watched, QEvent *event)
{
    // The inspector is a window of its own and would stay on screen when the pane is hidden. The
    // event itself is passed on as usual.
    if (event->type() == QEvent::Hide && watched == m_view.data() && m_popup)
        closePopupInspector();
    return QObject::eventFilter(watched, event);
}

void ToDoController::refillInspector()
{
    // Null while no inspector is open, which makes this harmless to call after any change.
    if (!m_popupView)
        return;
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    // Its to-do gone (an undone add, a delete, another project), the inspector goes too; a
    // reload that selects the to-do again on this turn keeps it.
    if (!selected) {
        // The check is repeated when the timer fires, since a selection may have returned by then.
        // With this object as context, nothing runs if the controller is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (m_popup && !selectedToDoSpec())
                closePopupInspector();
        });
    }
    // A to-do just given a due date but holding none shows today, without sending it.
    const QDateTime shown = selected && selected->hasDueDate() && !selected->dueDate().isValid() ? QDateTime::currentDateTime() : QDateTime();
    m_popupView->populateFields(selected, shown);
    setFieldsEditable(selected != nullptr);
}

void ToDoController::connectInspector(ToDoInspectorView *inspector)
{
    // Builds one handler per key. The selection is read when the edit happens, not when the
    // inspector opens, and the refill afterwards shows the value really held, so a refused edit
    // does not stay visible.
    const auto send = [this](const QString &key) {
        return [this, key](const QVariant &value) {
            if (const ProjectToDoSpecPtr selected = selectedToDoSpec())
                toDoWithId(selected->uniqueIdentifier(), value, key, currentProjectId());
            refillInspector();
        };
    };
    connect(inspector, &ToDoInspectorView::hasDueDateChanged, this, &ToDoController::setHasDueDate);
    connect(inspector, &ToDoInspectorView::dueDateEdited, this, &ToDoController::setDueDate);
    connect(inspector, &ToDoInspectorView::notesEdited, this, [send](const QString &notes) { send(TK::Notes)(notes); });
    // Switches are sent as 1 or 0, like the completed state, which is compared with 1.
    connect(inspector, &ToDoInspectorView::hasAlarmChanged, this, [send](bool on) { send(TK::HasAlarm)(on ? 1 : 0); });
    connect(inspector, &ToDoInspectorView::daysBeforeDueDateEdited, this, [send](int days) { send(TK::DaysBeforeDueDate)(days); });
    connect(inspector, &ToDoInspectorView::datePickerRequested, this, &ToDoController::showDueDatePicker);
}

void ToDoController::setHasDueDate(bool on)
{
    if (const ProjectToDoSpecPtr selected = selectedToDoSpec())
        toDoWithId(selected->uniqueIdentifier(), on ? 1 : 0, TK::HasDueDate, currentProjectId());
    // Also reached after a refusal, when it sets the switch back to the stored state.
    refillInspector();
}

void ToDoController::setDueDate(const QDateTime &dueDate)
{
    // An invalid date is not sent; the refill restores what the field showed.
    if (const ProjectToDoSpecPtr selected = selectedToDoSpec(); selected && dueDate.isValid())
        toDoWithId(selected->uniqueIdentifier(), dueDate, TK::DueDate, currentProjectId());
    refillInspector();
}

bool ToDoController::showPopUpInspectorAtPoint(const QPoint &point)
{
    // True means the request was dealt with, if only by an alert. False is left for the case
    // without a selected to-do.
    if (!mayEditToDos()) {
        runServerAlertPanel();
        return true;
    }
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    if (!selected)
        return false;
    // Closes an inspector that is still open first, so two of them are not shown side by side.
    ChildWindows::ofMainWindow().closeChildWindows();
    auto *view = new ToDoInspectorView;
    connectInspector(view);
    // Has to be set before refillInspector, which returns at once without a view. The fields are
    // thus filled before the popup appears.
    m_popupView = view;
    refillInspector();
    m_popup = ArrowPopupWindow::popUpInspector(view, point, m_table->window());
    return true;
}

bool ToDoController::getInfo()
{
    // Checked here as well, because the popup's position is computed from the row of the selected
    // to-do.
    const ProjectToDoSpecPtr selected = selectedToDoSpec();
    if (!selected) {
        UserInterfaceServices::current().beep();
        return true;
    }
    return showPopUpInspectorAtPoint(popupPointForColumn(*m_table, ToDoListModel::PriorityColumn, m_model->rowOf(selected->uniqueIdentifier())));
}

void ToDoController::closePopupInspector()
{
    // Text still being typed is committed first, while the view and its connections exist; closing
    // the window afterwards would lose it.
    if (m_popupView)
        m_popupView->commitEditing();
    ChildWindows::ofMainWindow().closeChildWindows();
}
