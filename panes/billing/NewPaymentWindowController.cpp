/*
 * Shows one payment in a pop-up sheet and carries what is typed there into a PaymentDraft.
 * showPayment copies the draft, builds fresh controls and fills them. An edit of an amount or an
 * allocation goes to the draft first, and refresh then rewrites those controls from it, so the
 * draft's own rules decide what is finally shown. Date and notes go straight into the draft
 * without a refresh. Signs flip only between control and draft: typed 100 is stored as -100. ok
 * passes the draft's dictionary to the handler and closes the sheet only when the handler accepts
 * it.
 */
#include "panes/billing/NewPaymentWindowController.h"

#include "controls/shared/ChildWindows.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/TransactionKeys.h"
#include "shell/exchange/InterAppCommunication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Written when the user clicks the toggle and read by the next showPayment, so the choice carries
// over from one sheet to the next.
const QString NewPaymentWindowController::ShowAllocateKey = u"showAllocateToInvoices"_s;
const QString NewPaymentWindowController::CategoryKey = u"fenroCategoryName"_s;

namespace {

const QString CategoryField = u"DNTransactionCategory"_s;

// Stored amounts are negative; the sheet shows money received as positive.
QString shownAmount(const Decimal &stored)
{
    // A stored -100 shows as 100, and a stored 25 as -25. Zero is replaced by a plain zero instead
    // of being negated, so its text does not depend on how Decimal negates it.
    return stringRepresentation(stored.isZero() ? Decimal::fromInt(0) : -stored);
}

} // namespace

// The defaults are kept by reference, so an object passed in must outlive this controller.
NewPaymentWindowController::NewPaymentWindowController(Handler handler, Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_defaults(defaults ? *defaults : Defaults::standard())
{
}

NewPaymentWindowController::~NewPaymentWindowController()
{
    // QPointer does not own the window, so it has to be closed here or it could stay on screen
    // without its controller.
    close();
}

int NewPaymentWindowController::editablePropertyTagForIdentifier(const QString &identifier)
{
    if (identifier == u"date"_s)
        return DateTag;
    if (identifier == u"notes"_s)
        return NotesTag;
    return AmountTag;
}

bool NewPaymentWindowController::isOpen() const
{
    // The QPointer becomes null when the window is deleted, so a pop-up that went away by itself
    // also counts as closed.
    return m_window && m_window->isVisible();
}

// The order matters: the draft must be in place before setInvoices, which filters by the draft's
// client, and the controls must exist before their visibility, contents and focus are set.
void NewPaymentWindowController::showPayment(const PaymentDraft &draft, const QList<AccountActivityPtr> &activities, bool editing, const QString &clientName,
                                             const QString &columnIdentifier, const QPoint &point, QWidget *mainWindow)
{
    // Only one sheet exists per controller; an earlier one goes without being sent.
    close();
    m_draft = draft;
    m_editing = editing;
    m_clientName = clientName;
    m_draft.setInvoices(activities, editing);
    QWidget *view = buildView();
    m_view = view;
    m_window = ArrowPopupWindow::popUpInspector(view, point, mainWindow);
    // buildView always makes the allocation part visible, so the flag is brought in line first. If
    // it were still false from the last sheet and the setting were also false, showHideOtherInfo
    // would return early and leave the part showing.
    m_allocationsShown = true;
    showHideOtherInfo(m_defaults.boolForKey(ShowAllocateKey));
    refresh();
    const int tag = editablePropertyTagForIdentifier(columnIdentifier);
    QWidget *focus = tag == NotesTag ? static_cast<QWidget *>(m_notes) : tag == DateTag ? static_cast<QWidget *>(m_date) : m_amount;
    focus->setFocus(Qt::PopupFocusReason);
}

// The layouts make the controls children of the view, which therefore owns them. The plain member
// pointers are good only as long as that view lives, which is why refresh tests m_view before
// using them.
QWidget *NewPaymentWindowController::buildView()
{
    auto *view = new QWidget;
    view->setObjectName(u"paymentInspector"_s);
    auto *layout = new QVBoxLayout(view);
    auto *title = new QLabel(m_editing ? tr("Payment from %1").arg(m_clientName) : tr("New Payment from %1").arg(m_clientName));
    title->setObjectName(u"paymentTitle"_s);
    layout->addWidget(title);

    auto *form = new QFormLayout;
    m_amount = new QLineEdit;
    m_amount->setObjectName(u"paymentAmount"_s);
    m_amount->setAlignment(Qt::AlignRight);
    // editingFinished comes on Return and also when the field loses the focus, so moving to
    // another control commits the amount.
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { typeAmount(m_amount->text()); });
    form->addRow(tr("Amount:"), m_amount);
    m_date = new QDateTimeEdit;
    m_date->setObjectName(u"paymentDate"_s);
    m_date->setCalendarPopup(true);
    // Set before the signal is connected, so that filling the field does not write back to the
    // draft.
    m_date->setDateTime(m_draft.dateReceived());
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &date) { m_draft.setDateReceived(date); });
    form->addRow(tr("Received:"), m_date);
    // The text is given before textChanged is connected, so null notes stay null until something
    // is typed, and the dictionary leaves null notes out.
    m_notes = new QPlainTextEdit(m_draft.notes());
    m_notes->setObjectName(u"paymentNotes"_s);
    m_notes->setFixedHeight(48);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_draft.setNotes(m_notes->toPlainText()); });
    form->addRow(tr("Notes:"), m_notes);
    layout->addLayout(form);

    auto *toggle = new QToolButton;
    toggle->setObjectName(u"showAllocations"_s);
    toggle->setText(tr("Allocate to Invoices"));
    toggle->setCheckable(true);
    toggle->setChecked(true);
    // clicked is emitted for the user's clicks but not for setChecked, so the setChecked in
    // showHideOtherInfo neither saves the setting nor calls back here.
    connect(toggle, &QToolButton::clicked, this, [this](bool on) {
        m_defaults.setValue(ShowAllocateKey, on);
        showHideOtherInfo(on);
    });
    m_allocationButton = toggle;
    layout->addWidget(toggle);

    m_allocationPart = new QWidget;
    // The fixed height must match the amount by which showHideOtherInfo resizes the sheet.
    m_allocationPart->setFixedHeight(AllocationHeight);
    auto *allocations = new QVBoxLayout(m_allocationPart);
    allocations->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(0, 2);
    m_table->setObjectName(u"paymentAllocations"_s);
    m_table->setHorizontalHeaderLabels({tr("Invoice"), tr("Amount")});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    allocations->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(u"+"_s);
    add->setObjectName(u"addAllocation"_s);
    connect(add, &QPushButton::clicked, this, &NewPaymentWindowController::addPaymentAllocation);
    auto *remove = new QPushButton(u"-"_s);
    remove->setObjectName(u"removeAllocation"_s);
    connect(remove, &QPushButton::clicked, this, &NewPaymentWindowController::removePaymentAllocation);
    m_difference = new QLabel;
    m_difference->setObjectName(u"paymentDifference"_s);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(m_difference);
    allocations->addLayout(buttons);
    layout->addWidget(m_allocationPart);

    auto *finance = new QHBoxLayout;
    m_putInFinance = new QCheckBox(tr("Add to Fenro account:"));
    m_putInFinance->setObjectName(u"putInFenro"_s);
    m_accounts = new QComboBox;
    m_accounts->setObjectName(u"FenroAccounts"_s);
    finance->addWidget(m_putInFinance);
    finance->addWidget(m_accounts, 1);
    layout->addLayout(finance);
    refreshAccounts();

    auto *actions = new QHBoxLayout;
    auto *cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->setObjectName(u"cancel"_s);
    connect(cancelButton, &QPushButton::clicked, this, &NewPaymentWindowController::cancel);
    auto *okButton = new QPushButton(tr("OK"));
    okButton->setObjectName(u"ok"_s);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &NewPaymentWindowController::ok);
    actions->addStretch(1);
    actions->addWidget(cancelButton);
    actions->addWidget(okButton);
    layout->addLayout(actions);
    view->adjustSize();
    return view;
}

// Fills the account menu, with each account's identifier as item data for ok to read. The check
// box starts off, and it can be ticked only if the finance application runs and offers at least
// one account. This happens once per sheet, so accounts added later appear at the next opening.
void NewPaymentWindowController::refreshAccounts()
{
    InterAppCommunication &exchange = InterAppCommunication::sharedInstance();
    m_accounts->clear();
    for (const QVariant &each : exchange.availableAccounts()) {
        const QVariantMap account = each.toMap();
        m_accounts->addItem(account.value(u"DNAccountName"_s).toString(), account.value(u"DNAccountIdentifier"_s));
    }
    const bool running = exchange.fenroRunning() && m_accounts->count() > 0;
    m_putInFinance->setChecked(false);
    m_putInFinance->setEnabled(running);
    m_accounts->setEnabled(running);
}

// Rewrites the amount, the allocation rows and the unallocated rest from the draft. All the row
// controls are made anew each time.
void NewPaymentWindowController::refresh()
{
    if (!m_view)
        return;
    // Replacing a row's controls can take the focus from a field and make it report
    // editingFinished. The amount handlers ignore such reports while this flag is set; otherwise a
    // refresh could start another edit.
    m_refreshing = true;
    m_amount->setText(shownAmount(m_draft.amount()));
    // Read before the row count changes, because removing table rows can change the selection.
    const int selected = selectedAllocation();
    m_table->setRowCount(int(m_draft.allocations().size()));
    for (int row = 0; row < m_draft.allocations().size(); ++row) {
        const PaymentDraft::Allocation &allocation = m_draft.allocations().at(row);
        auto *invoice = new QComboBox;
        invoice->addItem(tr("Choose an Invoice"), QString());
        for (const PaymentDraft::Invoice &offered : m_draft.offeredInvoices())
            invoice->addItem(offered.title, offered.identifier);
        // findData answers -1 for an invoice that is not offered; the row then shows the first
        // entry, "Choose an Invoice".
        invoice->setCurrentIndex(qMax(0, invoice->findData(allocation.invoiceIdentifier)));
        // The captured row number stays right because every change of the rows ends in a refresh
        // that makes new controls with new numbers. activated reports the user's choice only, not
        // setCurrentIndex.
        connect(invoice, &QComboBox::activated, this, [this, row, invoice](int index) { chooseInvoice(row, invoice->itemData(index).toString()); });
        m_table->setCellWidget(row, 0, invoice);
        auto *amount = new QLineEdit(shownAmount(allocation.amount));
        amount->setAlignment(Qt::AlignRight);
        connect(amount, &QLineEdit::editingFinished, this, [this, row, amount] {
            if (!m_refreshing)
                typeAllocationAmount(row, amount->text());
        });
        m_table->setCellWidget(row, 1, amount);
    }
    // Keeps the selection if that row still exists, otherwise takes the last row, so that a later
    // change of the payment's amount has a row to adjust.
    if (selected >= 0 && selected < m_table->rowCount())
        m_table->selectRow(selected);
    else if (m_table->rowCount() > 0)
        m_table->selectRow(m_table->rowCount() - 1);
    // Worked out anew after every change, a trim included.
    const std::optional<Decimal> difference = m_draft.difference();
    // With -100 received and -60 allocated the difference is -40, shown as 40. Without allocations
    // there is no difference and the label is empty.
    m_difference->setText(difference ? tr("Unallocated: %1").arg(shownAmount(*difference)) : QString());
    m_refreshing = false;
}

// Several rows can be selected at once; the lowest one in the table counts. The result is -1 when
// nothing is selected or no table has been built yet.
int NewPaymentWindowController::selectedAllocation() const
{
    if (!m_table || !m_table->selectionModel())
        return -1;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    int last = -1;
    for (const QModelIndex &row : rows)
        last = qMax(last, row.row());
    return last;
}

std::optional<Decimal> NewPaymentWindowController::typedAmount(const QString &shown, bool aboveZero)
{
    const std::optional<Decimal> amount = typedCurrencyAmount(shown);
    if (!amount) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Not an Amount"),
                                                  tr("\"%1\" is not an amount of money. Type a number such as 100.00.").arg(shown.trimmed()));
    } else if (aboveZero && amount->compareWithZero() <= 0) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Not a Payment"),
                                                  tr("A payment receives an amount above zero."));
        return std::nullopt;
    }
    // Still empty here if the text was no amount.
    return amount;
}

// The selected allocation goes along, because it is the row the draft adjusts to the new amount.
void NewPaymentWindowController::typeAmount(const QString &shown)
{
    if (m_refreshing)
        return;
    // Text that is no amount, or none received, leaves the payment as it was.
    if (const std::optional<Decimal> amount = typedAmount(shown, true))
        m_draft.setAmount(-*amount, selectedAllocation());
    // Also runs after a rejected text, to put the previous amount back into the field.
    refresh();
}

void NewPaymentWindowController::addPaymentAllocation()
{
    const int row = m_draft.addAllocation();
    refresh();
    // The table row exists only after the refresh, so it is selected last.
    m_table->selectRow(row);
}

void NewPaymentWindowController::removePaymentAllocation()
{
    // Without a selection the row is -1, which the draft ignores.
    m_draft.removeAllocation(selectedAllocation());
    // Otherwise the row that moves up into the removed one's place could stay selected; with no
    // selection, refresh picks the last row.
    m_table->clearSelection();
    refresh();
}

void NewPaymentWindowController::chooseInvoice(int row, const QString &invoiceIdentifier)
{
    // Working in a row's control does not have to select the row, so it is done here; refresh then
    // keeps that selection.
    m_table->selectRow(row);
    m_draft.chooseInvoice(row, invoiceIdentifier);
    refresh();
}

// Zero and negative amounts pass here, unlike for the payment itself, and the draft settles them.
// For a row with an invoice, a typed -5 is stored as 5, which the draft replaces with all that the
// invoice still has open, before any trimming.
void NewPaymentWindowController::typeAllocationAmount(int row, const QString &shown)
{
    m_table->selectRow(row);
    if (const std::optional<Decimal> amount = typedAmount(shown, false))
        m_draft.setAllocationAmount(row, -*amount);
    refresh();
}

// Returns early if the state already fits, since a second call would change the height twice. It
// does not save the setting; only a click on the toggle does.
void NewPaymentWindowController::showHideOtherInfo(bool show)
{
    if (!m_view || show == m_allocationsShown)
        return;
    m_allocationsShown = show;
    m_allocationButton->setChecked(show);
    m_allocationPart->setVisible(show);
    // The top edge stays where it was.
    const int change = show ? AllocationHeight : -AllocationHeight;
    // A view 400 high becomes 280 when the part is hidden and 400 again when it is shown; the
    // window then adapts to the view.
    m_view->resize(m_view->width(), m_view->height() + change);
    if (m_window)
        m_window->adjustSize();
}

// The amount is given as received, so a stored -100 becomes 100. An invalid date and empty notes
// are left out, while the category is always present.
QVariantMap NewPaymentWindowController::financeTransaction() const
{
    QVariantMap transaction{{TransactionKeys::Amount, QVariant::fromValue(-m_draft.amount())},
                            {TransactionKeys::Name, tr("Payment from %1").arg(m_clientName)}};
    if (m_draft.dateReceived().isValid())
        transaction.insert(TransactionKeys::Date, m_draft.dateReceived());
    if (!m_draft.notes().isEmpty())
        transaction.insert(TransactionKeys::Memo, m_draft.notes());
    const QString category = m_defaults.stringForKey(CategoryKey);
    transaction.insert(CategoryField, category.isEmpty() ? tr("Salary") : category);
    return transaction;
}

// Takes over a half-typed amount, checks it, asks the handler, and only then informs the finance
// application and closes. Each failure leaves the sheet open with the draft intact.
bool NewPaymentWindowController::ok()
{
    if (!isOpen())
        return false;
    // A field being typed in counts.
    if (m_amount->hasFocus())
        typeAmount(m_amount->text());
    // The sheet stays open on a payment that receives nothing.
    if (m_draft.amount().compareWithZero() >= 0) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Not a Payment"),
                                                  tr("A payment receives an amount above zero."));
        return false;
    }
    // A missing handler counts as a refusal.
    if (!m_handler || !m_handler(m_draft.dictionary(), m_editing))
        return false;
    // Comes after the handler's answer, so a refused payment leaves no transaction in the finance
    // application.
    if (m_putInFinance->isChecked() && m_accounts->currentIndex() >= 0)
        InterAppCommunication::sharedInstance().addTransaction(financeTransaction(), m_accounts->currentData().toString());
    close();
    return true;
}

void NewPaymentWindowController::cancel()
{
    close();
}

// Can be called repeatedly; without a window it only clears the pointers. Clearing them at once
// makes isOpen false and turns refresh into a no-op, whenever the window itself is deleted.
void NewPaymentWindowController::close()
{
    if (m_window) {
        ChildWindows::ofMainWindow().removeChildWindow(m_window);
        m_window->close();
    }
    m_window = nullptr;
    m_view = nullptr;
}
