/*
 * Builds the dialog in which clients and their projects are ticked for a report. The check marks
 * live in the ClientSpec and ProjectSpec objects, and the tree only mirrors them: a click goes
 * through itemChanged into a spec, then refreshChecks rewrites the boxes and the state of Generate
 * from the specs. setClients fetches and filters the projects, then reloadOutline rebuilds the
 * rows, whose stored indexes lead back to the specs. m_refreshing separates the sheet's own writes
 * to the tree from the user's. Generate emits a signal and leaves the report to the receiver.
 */
#include "reports/builder/ReportBuilderSheet.h"

#include "foundation/dates/Clock.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/projects/ProjectListController.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Index into m_clients, kept in column 0 of client and project rows alike. It holds only while the
// lists stay as they were when reloadOutline ran.
constexpr int ClientRole = Qt::UserRole;
// Index into the client's projectSpecs(). Client rows leave it unset, so an invalid value here is
// what marks a row as a client.
constexpr int ProjectRole = Qt::UserRole + 1;

// The projects the project list shows; all of them without its list.
QList<std::shared_ptr<ProjectSpec>> filteredProjects(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    const ProjectListController *list = ProjectListController::sharedInstance();
    if (!list)
        return projects;
    // A filter that accepts everything hands the list back untouched; otherwise the accepted
    // projects keep their order.
    const ProjectFilter filter = list->projectFiltersPredicate();
    if (filter.acceptsAll())
        return projects;
    QList<std::shared_ptr<ProjectSpec>> kept;
    for (const auto &project : projects) {
        if (filter.accepts(*project))
            kept.append(project);
    }
    return kept;
}

Qt::CheckState checkState(bool checked)
{
    return checked ? Qt::Checked : Qt::Unchecked;
}

} // namespace

ReportBuilderSheet::ReportBuilderSheet(QWidget *parent)
    : QDialog(parent)
    , m_heading(new QLabel(this))
    , m_outline(new QTreeWidget(this))
    , m_checkSelected(new QPushButton(tr("Check Selected"), this))
    , m_checkAll(new QCheckBox(tr("Check All"), this))
    , m_restrict(new QCheckBox(tr("Only job events that started from"), this))
    , m_start(new QDateTimeEdit(this))
    , m_end(new QDateTimeEdit(this))
    , m_consolidate(new QCheckBox(tr("Consolidate like job events"), this))
    , m_generate(new QPushButton(tr("Generate Report"), this))
{
    setWindowTitle(tr("Report Builder"));
    setWindowModality(Qt::WindowModal);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_outline->setColumnCount(2);
    m_outline->setHeaderLabels({tr("Project"), tr("Number")});
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The last section stretches by default in a tree view; turning that off leaves the spare
    // width to the project column.
    m_outline->header()->setStretchLastSection(false);
    // Emitted for changes made in code as well as for clicks, which is why itemChanged tests
    // m_refreshing first.
    connect(m_outline, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { itemChanged(item); });
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_checkSelected->setEnabled(m_outline->selectionModel()->hasSelection()); });
    m_checkSelected->setEnabled(false);
    m_checkSelected->setToolTip(tr("Checks the selected rows; with Alt held, clears them."));
    // The lambda drops the signal's bool, so the overload that reads the Alt key runs and not the
    // one taking "uncheck".
    connect(m_checkSelected, &QPushButton::clicked, this, [this] { checkSelected(); });
    // clicked, unlike toggled, stays silent on setChecked, so resetting the box in code does not
    // touch the specs.
    connect(m_checkAll, &QCheckBox::clicked, this, [this](bool checked) { checkUncheckAll(checked); });

    // Today from midnight to now.
    const QDateTime now = Clock::current().now();
    for (QDateTimeEdit *field : {m_start, m_end}) {
        field->setCalendarPopup(true);
        field->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
    }
    m_start->setDateTime(now.date().startOfDay());
    m_end->setDateTime(now);
    connect(m_consolidate, &QCheckBox::toggled, this, &ReportBuilderSheet::consolidateChanged);

    auto *range = new QHBoxLayout;
    range->addWidget(m_restrict);
    range->addWidget(m_start);
    range->addWidget(new QLabel(tr("to"), this));
    range->addWidget(m_end);
    range->addStretch();
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_checkAll);
    checks->addStretch();
    checks->addWidget(m_checkSelected);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(m_generate, QDialogButtonBox::AcceptRole);
    m_generate->setDefault(true);
    m_generate->setEnabled(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button box's accepted signal is not connected, so pressing Generate leaves the sheet
    // open; closing it is up to the receiver of generateRequested.
    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (canMakeReport())
            Q_EMIT generateRequested();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_outline, 1);
    layout->addLayout(checks);
    layout->addLayout(range);
    layout->addWidget(m_consolidate);
    layout->addWidget(buttons);
    resize(560, 460);
}

ReportBuilderSheet::~ReportBuilderSheet() = default;

// Works on the very objects passed in: their project lists are replaced and their marks cleared,
// so a caller that needs the old state must pass copies.
void ReportBuilderSheet::setClients(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    m_clients.clear();
    if (clients.size() == 1)
        m_heading->setText(clients.first()->clientName());
    else
        m_heading->setText(clients.isEmpty() ? tr("No Clients") : tr("Multiple Clients Selected"));
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const auto &client : clients) {
        // A client whose projects cannot be read is shown without any.
        client->setProjectSpecs(
            filteredProjects(gateway.projectSpecsForClientWithId(client->uniqueIdentifier()).value_or(QList<std::shared_ptr<ProjectSpec>>())));
        // Comes after the projects are attached, so that a client passing its mark on to its
        // projects reaches the new ones.
        client->setIncludeInAnalysis(0);
        m_clients.append(client);
    }
    m_checkAll->setChecked(false);
    reloadOutline();
}

// Returns the same shared objects the sheet holds, in the order given to setClients, so later
// clicks still show in them.
QList<std::shared_ptr<ClientSpec>> ReportBuilderSheet::includedClients() const
{
    QList<std::shared_ptr<ClientSpec>> included;
    for (const auto &client : m_clients) {
        if (client->includeInAnalysis() == 1)
            included.append(client);
    }
    return included;
}

void ReportBuilderSheet::reloadOutline()
{
    // Setting data or flags on a row already in the tree emits itemChanged. Without the flag that
    // handler would write a half-built row's unchecked state into the specs.
    m_refreshing = true;
    m_outline->clear();
    for (qsizetype c = 0; c < m_clients.size(); ++c) {
        const auto &client = m_clients.at(c);
        auto *clientItem = new QTreeWidgetItem(m_outline, {client->clientName()});
        clientItem->setData(0, ClientRole, int(c));
        // The flag only permits checking; the box appears once refreshChecks gives the row a check
        // state.
        clientItem->setFlags(clientItem->flags() | Qt::ItemIsUserCheckable);
        for (qsizetype p = 0; p < client->projectSpecs().size(); ++p) {
            const auto &project = client->projectSpecs().at(p);
            auto *projectItem = new QTreeWidgetItem(clientItem, {project->projectName(), project->projectNumber()});
            projectItem->setData(0, ClientRole, int(c));
            projectItem->setData(0, ProjectRole, int(p));
            projectItem->setFlags(projectItem->flags() | Qt::ItemIsUserCheckable);
        }
        clientItem->setExpanded(true);
    }
    m_refreshing = false;
    // The rows must be complete by now, since this walks the tree and the specs side by side.
    refreshChecks();
}

void ReportBuilderSheet::refreshChecks()
{
    // setCheckState also emits itemChanged, which would store the mark again and call back into
    // this method.
    m_refreshing = true;
    for (int c = 0; c < m_outline->topLevelItemCount(); ++c) {
        QTreeWidgetItem *clientItem = m_outline->topLevelItem(c);
        // A row's position equals its client's index because reloadOutline adds rows in list order
        // and sorting is not turned on. Enabling sorting would pair rows with the wrong specs.
        const auto &client = m_clients.at(c);
        clientItem->setCheckState(0, checkState(client->includeInAnalysis() == 1));
        for (int p = 0; p < clientItem->childCount(); ++p)
            clientItem->child(p)->setCheckState(0, checkState(client->projectSpecs().at(p)->includeInAnalysis() == 1));
    }
    m_refreshing = false;
    m_generate->setEnabled(canMakeReport());
}

void ReportBuilderSheet::itemChanged(QTreeWidgetItem *item)
{
    if (m_refreshing)
        return;
    // An index outside the list yields a null pointer, which the next test turns into a return.
    const auto &client = m_clients.value(item->data(0, ClientRole).toInt());
    if (!client)
        return;
    const uint include = item->checkState(0) == Qt::Checked ? 1 : 0;
    const QVariant project = item->data(0, ProjectRole);
    // For example, a row holding client 2 and project 0 marks the first project of the third
    // client; a row holding only client 2 marks that client itself.
    if (project.isValid())
        client->projectSpecs().value(project.toInt())->setIncludeInAnalysis(include);
    else
        client->setIncludeInAnalysis(include);
    // One change can alter other boxes, a client's through its project or the reverse, so the
    // whole tree is read again.
    refreshChecks();
}

void ReportBuilderSheet::checkSelected()
{
    // Reads the modifier keys as they are at the time of the call, so a call from code is affected
    // by a held Alt key too.
    checkSelected(QApplication::keyboardModifiers().testFlag(Qt::AltModifier));
}

void ReportBuilderSheet::checkSelected(bool uncheck)
{
    // One value serves the whole selection, so a client and its project selected together cannot
    // be given opposite marks.
    const uint include = uncheck ? 0 : 1;
    for (QTreeWidgetItem *item : m_outline->selectedItems()) {
        const auto &client = m_clients.value(item->data(0, ClientRole).toInt());
        const QVariant project = item->data(0, ProjectRole);
        if (project.isValid())
            client->projectSpecs().value(project.toInt())->setIncludeInAnalysis(include);
        else
            client->setIncludeInAnalysis(include);
    }
    refreshChecks();
}

void ReportBuilderSheet::checkUncheckAll(bool check)
{
    // Does nothing when the click has already set the box; it keeps the box in step when this is
    // called from code.
    m_checkAll->setChecked(check);
    for (const auto &client : m_clients)
        client->setIncludeInAnalysis(check ? 1 : 0);
    refreshChecks();
}

// Counts included clients: one client with three checked projects adds 1, not 3. canMakeReport
// only compares the result with 0.
int ReportBuilderSheet::numberOfSelectedProjects() const
{
    return int(includedClients().size());
}

// startDate and endDate return the fields' values even with the box off, so ask this before
// applying them.
bool ReportBuilderSheet::restrictsByDate() const
{
    return m_restrict->isChecked() && m_start->dateTime().isValid() && m_end->dateTime().isValid();
}

QDateTime ReportBuilderSheet::startDate() const
{
    return m_start->dateTime();
}

QDateTime ReportBuilderSheet::endDate() const
{
    return m_end->dateTime();
}

bool ReportBuilderSheet::consolidates() const
{
    return m_consolidate->isChecked();
}

void ReportBuilderSheet::setConsolidates(bool consolidate)
{
    // A real change emits toggled and so consolidateChanged, just as a click does; setting the
    // value already shown emits nothing.
    m_consolidate->setChecked(consolidate);
}
