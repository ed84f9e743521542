/*
 * Shows the projects of the chosen clients as a tree, job events nested below them, over the to-do
 * list of one project. A client selection rebuilds m_projects and the tree together, so top-level
 * row n stands for the project at index n, and selectedProject relies on that. A change of the
 * tree's selection passes the project found this way to the to-do controller, which does the
 * loading and editing.
 */
#include "app/server/ToDoAdminController.h"

#include "app/server/ToDoController_Server.h"
#include "model/clients/Client.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Job event groups nest this deep at most; deeper entries are not listed.
constexpr int MaxDepth = 10;

} // namespace

ToDoAdminController::ToDoAdminController(ServerController &service, QUndoStack &undoStack, QWidget *parent)
    : QWidget(parent)
    , m_toDos(new ToDoController_Server(service, undoStack, this))
{
    setObjectName(u"toDoAdminPane"_s);
    m_clientNameField = new QLabel(tr("No Clients Selected"));
    m_clientNameField->setObjectName(u"clientNameField"_s);
    m_outline = new QTreeWidget;
    m_outline->setObjectName(u"toDoProjectsOutline"_s);
    m_outline->setColumnCount(ColumnCount);
    m_outline->setHeaderLabels({tr("Project"), tr("Due Date")});
    m_outline->header()->setSectionResizeMode(ProjectNameColumn, QHeaderView::Stretch);
    m_outline->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_outline, &QTreeWidget::itemSelectionChanged, this, &ToDoAdminController::outlineSelectionChanged);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_outline);
    split->addWidget(m_toDos->paneView());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_clientNameField);
    layout->addWidget(split, 1);
}

ToDoAdminController::~ToDoAdminController()
{
    // The list's view is a child of this pane: let it go before the list does.
    delete m_toDos;
}

void ToDoAdminController::clientSelectionChanged(const QList<ClientEntryPtr> &clients)
{
    m_projects.clear();
    m_clientNameField->setText(clients.isEmpty()         ? tr("No Clients Selected")
                                   : clients.size() == 1 ? clients.first()->clientName()
                                                         : tr("Multiple Clients Selected"));
    for (const ClientEntryPtr &entry : clients) {
        // An entry that is not a Client fails the cast and adds no projects.
        if (const auto client = std::dynamic_pointer_cast<Client>(entry))
            m_projects.append(client->loadedProjects());
    }
    // Clearing and refilling would otherwise run outlineSelectionChanged on a half-built tree; the
    // single call at the end of the method takes its place.
    const QSignalBlocker quiet(m_outline);
    m_outline->clear();
    for (const ProjectPtr &project : std::as_const(m_projects)) {
        auto *item = new QTreeWidgetItem(m_outline);
        item->setText(ProjectNameColumn, project->projectName());
        if (project->projectDueDate().isValid())
            item->setText(DueDateColumn, QLocale().toString(project->projectDueDate().date(), QLocale::ShortFormat));
        addJobEvents(*item, project->jobEvents());
    }
    // With no projects the index is -1, topLevelItem gives null and nothing is selected.
    if (QTreeWidgetItem *last = m_outline->topLevelItem(m_outline->topLevelItemCount() - 1)) {
        m_outline->setCurrentItem(last);
        m_outline->scrollToItem(last);
    }
    outlineSelectionChanged();
}

void ToDoAdminController::addJobEvents(QTreeWidgetItem &parent, const QList<JobEventPtr> &events)
{
    int depth = 0;
    // The depth counts the rows above the parent: 0 for a project, 1 for its direct job events. A
    // parent at depth 9 still gets children and one at depth 10 does not, so ten levels of events
    // show.
    for (const QTreeWidgetItem *above = parent.parent(); above; above = above->parent())
        ++depth;
    if (depth >= MaxDepth)
        return;
    for (const JobEventPtr &event : events) {
        auto *item = new QTreeWidgetItem(&parent);
        item->setText(ProjectNameColumn, event->jobEventName());
        addJobEvents(*item, event->children());
    }
}

ProjectPtr ToDoAdminController::selectedProject() const
{
    const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // A job event at any depth leads up to its project's row, whose position is the index into
    // m_projects.
    const QTreeWidgetItem *top = selected.first();
    while (top->parent())
        top = top->parent();
    const int row = m_outline->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(top));
    return row >= 0 && row < m_projects.size() ? m_projects.at(row) : nullptr;
}

void ToDoAdminController::outlineSelectionChanged()
{
    m_toDos->setStoredProject(selectedProject());
}
