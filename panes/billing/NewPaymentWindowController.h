#pragma once

#include "panes/billing/PaymentDraft.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class ArrowPopupWindow;
class Defaults;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QWidget;

// The sheet of one payment: amount, date received, notes, its allocations to the client's
// invoices and an optional transaction for the finance application, in a pop-up with an
// arrow at a point of the billing list. Nothing is sent until OK: the handler then gets
// the payment's dictionary (and whether it replaces a stored payment) and answers whether
// the service took it. Amounts show with their sign reversed (a payment of 100.00 is
// stored as -100.00).
class NewPaymentWindowController : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool(const QVariantMap &payment, bool editingExisting)>;

    static const QString ShowAllocateKey; // "showAllocateToInvoices"
    static const QString CategoryKey; // "fenroCategoryName"
    // How much the allocation part takes; hiding it lowers the sheet by as much.
    static constexpr int AllocationHeight = 120;
    enum Tag { AmountTag = 1, DateTag = 2, NotesTag = 3 };

    // `defaults` null: the standard user defaults.
    NewPaymentWindowController(Handler handler, Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~NewPaymentWindowController() override;

    // The field that gets the keyboard for a billing list column: "date" 2, "amount" 1,
    // "notes" 3, any other 1.
    static int editablePropertyTagForIdentifier(const QString &identifier);

    // Opens the sheet on the payment at the point of the main window. `editing`: a stored
    // payment, which may be allocated to paid invoices too.
    void showPayment(const PaymentDraft &draft, const QList<AccountActivityPtr> &activities, bool editing, const QString &clientName,
                     const QString &columnIdentifier, const QPoint &point, QWidget *mainWindow);
    bool isOpen() const;
    bool isEditing() const { return m_editing; }
    const PaymentDraft &draft() const { return m_draft; }

    // Sends the payment; false (the sheet staying open) when the service refused it.
    bool ok();
    // Closes the sheet; nothing is sent.
    void cancel();

    // The allocation part: hidden, the sheet is AllocationHeight lower.
    bool allocationsShown() const { return m_allocationsShown; }
    void showHideOtherInfo(bool show);

    // The finance application's transaction for the payment.
    QVariantMap financeTransaction() const;

    // The sheet's controls, for the list and the tests.
    ArrowPopupWindow *window() const { return m_window; }
    QWidget *inspectorView() const { return m_view; }
    QLineEdit *amountField() const { return m_amount; }
    QDateTimeEdit *dateField() const { return m_date; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QTableWidget *allocationTable() const { return m_table; }
    QLabel *differenceField() const { return m_difference; }
    QCheckBox *financeCheckBox() const { return m_putInFinance; }
    QComboBox *accountPopUp() const { return m_accounts; }
    QAbstractButton *allocationButton() const { return m_allocationButton; }

    // The sheet's edits, as its controls make them (reversed sign, as shown).
    void typeAmount(const QString &shown);
    void addPaymentAllocation();
    void removePaymentAllocation();
    void chooseInvoice(int row, const QString &invoiceIdentifier);
    void typeAllocationAmount(int row, const QString &shown);

private:
    // The amount typed, as shown; nothing, after an alert that says why, for text that is
    // no amount or (`aboveZero`) an amount of zero or less.
    static std::optional<Decimal> typedAmount(const QString &shown, bool aboveZero);
    QWidget *buildView();
    void refresh();
    void refreshAccounts();
    int selectedAllocation() const;
    void close();

    Handler m_handler;
    Defaults &m_defaults;
    PaymentDraft m_draft;
    bool m_editing = false;
    bool m_allocationsShown = true;
    bool m_refreshing = false;
    QString m_clientName;
    QPointer<ArrowPopupWindow> m_window;
    QPointer<QWidget> m_view;
    QWidget *m_allocationPart = nullptr;
    QLineEdit *m_amount = nullptr;
    QDateTimeEdit *m_date = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_difference = nullptr;
    QCheckBox *m_putInFinance = nullptr;
    QComboBox *m_accounts = nullptr;
    QAbstractButton *m_allocationButton = nullptr;
};
