/*
 * Runs a window-modal sheet that lists the retainer deposits of the given projects and lets the
 * user add, delete and edit them. runRetainerSheetOnWindow() builds the dialog, then reads the
 * deposits through the gateway into m_deposits, from which showDeposits() fills the table. Row n
 * of the table is entry n of m_deposits, and the handlers find their deposit by that number. After
 * a change, changed() reads the whole list again and replaces the entries, so references into
 * m_deposits end there. While m_filling is set, cell changes are not taken for edits.
 */
#include "panes/projects/RetainerWindowController.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetClientReceivers.h"
#include "panes/projects/ProjectListController.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RetainerWindowController::RetainerWindowController(QObject *parent)
    : QObject(parent)
{
}

RetainerWindowController::~RetainerWindowController()
{
    // The dialog is a child of the window it was opened on, so without this it would stay until
    // that window goes.
    delete m_dialog.data();
}

void RetainerWindowController::buildDialog(QWidget *window)
{
    // One sheet exists at a time: opening again discards the earlier dialog together with its
    // table.
    delete m_dialog.data();
    auto *dialog = new QDialog(window);
    dialog->setObjectName(u"retainerWindow"_s);
    dialog->setWindowTitle(tr("Retainers"));
    dialog->setWindowModality(Qt::WindowModal);
    m_dialog = dialog;
    auto *layout = new QVBoxLayout(dialog);
    // Made without a parent; the dialog takes ownership when its layout adds the table, and
    // likewise with the buttons below.
    m_table = new QTableWidget(0, ColumnCount);
    m_table->setObjectName(u"retainerTable"_s);
    m_table->setHorizontalHeaderLabels({tr("Date"), tr("Name"), tr("Amount"), tr("Notes")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The signal also fires for cells that showDeposits() sets, while their row is still
    // incomplete; the flag keeps these from reaching editDeposit() and starting another read.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling)
            editDeposit(item->row(), item->column(), item->data(Qt::EditRole));
    });
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(u"+"_s);
    add->setObjectName(u"addRetainer"_s);
    connect(add, &QPushButton::clicked, this, &RetainerWindowController::addRetainer);
    auto *remove = new QPushButton(u"-"_s);
    remove->setObjectName(u"deleteRetainer"_s);
    connect(remove, &QPushButton::clicked, this, &RetainerWindowController::deleteRetainer);
    auto *done = new QPushButton(tr("OK"));
    done->setObjectName(u"ok"_s);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &RetainerWindowController::ok);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    dialog->resize(520, 260);
}

void RetainerWindowController::runRetainerSheetOnWindow(QWidget *window, const QStringList &projectIdentifiers)
{
    // The table has to exist before the fetch, since showDeposits() returns at once without one.
    buildDialog(window);
    m_projectIdentifiers = projectIdentifiers;
    fetchRetainerJobEvents();
    m_dialog->open();
}

void RetainerWindowController::fetchRetainerJobEvents()
{
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    m_deposits.clear();
    for (const QString &projectId : std::as_const(m_projectIdentifiers)) {
        // Edits of a deposit name its project through the project's copy.
        const auto project = ProjectListController::projectForId(projectId);
        for (const auto &jobEvent : JobEventSpecFactory::jobEventsWithData(gateway.retainerJobEventsForProjectWithId(projectId))) {
            if (!jobEvent)
                continue;
            // A project without a copy still has its deposits listed; the projectId kept beside
            // each event is what add and delete use.
            if (project)
                jobEvent->setProjectSpec(project);
            m_deposits.append({jobEvent, projectId});
        }
    }
    showDeposits();
}

void RetainerWindowController::showDeposits()
{
    if (!m_table)
        return;
    // The selection is remembered as a row number, not as a deposit: with row 4 selected and 3
    // rows after the refill, row 2 is selected at the end.
    const int selected = selectedRow();
    m_filling = true;
    m_table->setRowCount(int(m_deposits.size()));
    for (int row = 0; row < m_deposits.size(); ++row) {
        const JobEventGroupSpec &deposit = *m_deposits.at(row).jobEvent;
        auto *date = new QTableWidgetItem;
        // Set as a value and not as text, so the cell gets a date editor and editDeposit()
        // receives a date.
        date->setData(Qt::EditRole, deposit.jobEventStartDate());
        m_table->setItem(row, DateColumn, date);
        m_table->setItem(row, NameColumn, new QTableWidgetItem(deposit.jobEventName()));
        // Stored as money paid in (negative); shown as received.
        auto *amount = new QTableWidgetItem(stringRepresentation(Decimal::fromDouble(qAbs(deposit.jobEventRate()))));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, AmountColumn, amount);
        m_table->setItem(row, NotesColumn, new QTableWidgetItem(deposit.jobEventNotes()));
    }
    m_filling = false;
    if (selected >= 0 && m_table->rowCount() > 0)
        m_table->selectRow(qMin(selected, m_table->rowCount() - 1));
}

int RetainerWindowController::selectedRow() const
{
    if (!m_table || !m_table->selectionModel())
        return -1;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.last().row();
}

void RetainerWindowController::changed()
{
    // addRetainer() and deleteRetainer() come here even when sending failed, so the table shows
    // what the service holds in either case.
    fetchRetainerJobEvents();
    JobEventListReceiver::current().refreshCurrentProject();
}

bool RetainerWindowController::addRetainer()
{
    const int row = selectedRow();
    const Deposit *selected = row >= 0 && row < m_deposits.size() ? &m_deposits.at(row) : nullptr;
    // Without a selection the last of the given projects is used. For an empty list the index is
    // -1, for which value() returns an empty string, and nothing is added.
    const QString projectId = selected ? selected->projectIdentifier : m_projectIdentifiers.value(m_projectIdentifiers.size() - 1);
    if (projectId.isEmpty())
        return false;
    // Inside the selected group, else after the project's own deposits.
    const bool inGroup = selected && selected->jobEvent->jobEventType() == JobEventGroupSpec::GroupType;
    qint64 index = inGroup ? selected->jobEvent->children().size() : 0;
    // With 2 deposits listed for one project and 3 for another, an add to the second gets index 3,
    // not 5, because the index counts within the project.
    if (!inGroup) {
        for (const Deposit &deposit : std::as_const(m_deposits))
            index += deposit.projectIdentifier == projectId ? 1 : 0;
    }
    PaymentJobEvent deposit;
    deposit.setJobEventName(tr("Deposit"));
    const auto spec = jobEventSpec(deposit);
    const bool sent = NetClientController::sharedInstance().gateway().insertRetainerJobEventOnServer(
        KeyedArchiver::archivedData(*spec), inGroup ? selected->jobEvent->uniqueIdentifier() : QString(), index, projectId);
    // The pointer selected leads into m_deposits and is no longer valid after this call; only the
    // row number is used from here on.
    changed();
    if (row >= 0 && row < m_table->rowCount())
        m_table->selectRow(row);
    return sent;
}

bool RetainerWindowController::deleteRetainer()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_deposits.size())
        return false;
    const Deposit deposit = m_deposits.at(row);
    // Its own project and its own group, found by identifier.
    const auto group = deposit.jobEvent->parent();
    const bool sent = NetClientController::sharedInstance().gateway().removeRetainerJobEventWithIdOnServer(
        deposit.jobEvent->uniqueIdentifier(), -1, group ? group->uniqueIdentifier() : QString(), deposit.projectIdentifier);
    // Keeps showDeposits() from restoring a row, as the choice is made below: deleting row 2, the
    // last of 3, leaves rows 0 and 1, and row 1 is selected.
    m_table->clearSelection();
    changed();
    if (m_table->rowCount() > 0)
        m_table->selectRow(qMin(row, m_table->rowCount() - 1));
    return sent;
}

void RetainerWindowController::editDeposit(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_deposits.size())
        return;
    JobEventGroupSpec &deposit = *m_deposits.at(row).jobEvent;
    switch (column) {
    case DateColumn:
        if (value.toDateTime() == deposit.jobEventStartDate())
            return;
        deposit.setJobEventStartDate(value);
        break;
    case NameColumn:
        if (value.toString() == deposit.jobEventName())
            return;
        deposit.setJobEventNameRetainer(value.toString());
        break;
    case AmountColumn: {
        // Text that is no amount is refused, and the cell shows the stored amount again;
        // an amount below the cent is stored as it shows.
        const std::optional<Decimal> typed = typedCurrencyAmount(value.toString());
        if (!typed) {
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Not an Amount"),
                                                      tr("\"%1\" is not an amount of money. Type a number such as 100.00.").arg(value.toString().trimmed()));
            changed();
            return;
        }
        const double amount = typed->toDouble();
        // Compared without the sign, as the cell shows it: 100 typed over a stored -100 is no
        // change and ends here.
        if (amount == qAbs(deposit.jobEventRate()))
            return;
        deposit.takeValueForKey(amount, u"jobEventRate"_s);
        break;
    }
    case NotesColumn:
        if (value.toString() == deposit.jobEventNotes())
            return;
        deposit.setJobEventNotesRetainer(value.toString());
        break;
    default:
        return;
    }
    // Read back, so that what shows is what was stored.
    changed();
}

void RetainerWindowController::ok()
{
    // Changes were passed on one by one as they were made, so closing has nothing left to save.
    if (m_dialog)
        m_dialog->accept();
}
