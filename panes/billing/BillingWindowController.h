#pragma once

#include "controls/editors/ZYRPopUpTextView.h"
#include "controls/lists/BillingTableView.h"
#include "foundation/numbers/Decimal.h"
#include "model/clients/ClientListEntry.h"
#include "network/client/NetClientReceivers.h"
#include "shell/registry/ShellPane.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>

class ArchivedInvoice;
class ArrowPopupWindow;
class BillingActivityModel;
class BillingPreviewView;
class BillingFilterModel;
class BillingInspectorView;
class NewPaymentWindowController;
class ClientSpec;
class Defaults;
class QAbstractButton;
class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QSplitter;

// The billing tab: the account activities (invoices, estimates, statements, reminders and
// payments) of the clients the client list selected, as the service pushes them. It shows
// the balance, filters and sorts the list, and sends payments and edits back through the
// client connection; the list changes only through the service's pushes. While the tab
// is hidden a change of clients only marks the list stale; it is fetched when shown.
class BillingWindowController
    : public QObject
    , public ShellPane
    , public BillingPaneReceiver
    , public BillingTableDelegate
    , public NotesPopUpDelegate
{
    Q_OBJECT

public:
    static const QString FilterOptionsKey; // "accountActivitiesFilterOptions"
    static const QString SortOrderKey; // "accountActivitiesSortOrder"
    static const QString SplitViewWidthKey; // "billingSplitViewWidth"
    // The list is never narrower than its columns up to Status at their fitted widths, nor
    // than MinimumListWidth; it may grow ExtraListWidth beyond that, and to MaximumListWidth.
    static constexpr int MinimumListWidth = 200;
    static constexpr int MaximumListWidth = 380;
    static constexpr int ExtraListWidth = 240;

    // Installs itself as the receiver of the activity pushes and registers as the billing
    // pane; undone when it dies. `defaults` null: the standard user defaults.
    explicit BillingWindowController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~BillingWindowController() override;

    // The live instance, or null.
    static BillingWindowController *sharedInstance();

    BillingTableView *tableView() const { return m_table; }
    BillingActivityModel *model() const { return m_model; }
    BillingFilterModel *filterModel() const { return m_filter; }
    QAbstractButton *filterButton(int tag) const { return m_filterButtons.value(tag); }
    QComboBox *sortPopUp() const { return m_sortPopUp; }
    QSplitter *splitView() const { return m_split; }

    // Every activity of the current clients in the service's order, and those shown.
    const QList<AccountActivityPtr> &activities() const;
    QList<AccountActivityPtr> arrangedActivities() const;
    QList<std::shared_ptr<ClientSpec>> clients() const { return m_clients; }
    // The single current client, or null.
    std::shared_ptr<ClientSpec> client() const { return m_client; }
    bool isSelectedPane() const { return m_isSelectedPane; }
    bool needsDataRefetched() const { return m_needsDataRefetched; }

    // The exact sum of the amounts that count for a balance: invoices, statements' fees
    // and payments, canceled documents, estimates and reminders left out, as the stored
    // client works out its own.
    static Decimal balanceOf(const QList<AccountActivityPtr> &activities);
    // Over every activity, whatever the filters show.
    Decimal clientBalance() const;
    // "You owe:" below zero, else "Client owes:".
    QString clientOwesText() const;
    // The client billing operations apply to: the single client (not All Clients), else
    // the client list's client of the selected activity; null when neither.
    std::shared_ptr<ClientSpec> clientForBilling() const;
    // A single client that is not All Clients.
    bool canAddPayment() const;

    AccountActivityPtr selectedActivity() const;
    QList<AccountActivityPtr> selectedActivities() const;
    // Selects those shown (by identifier) and scrolls to the last; false when none is.
    bool selectAccountActivities(const QList<AccountActivityPtr> &activities);
    bool selectActivityWithId(const QString &identifier);

    // Filters and order.
    void filterAccountActivities(int tag, bool on) override;
    void saveFilterOptions();
    void sortWithSortOrder(int code);
    QString infoString() const { return m_infoString; }
    void refreshInfoString();

    // Asks the service for the current clients' activities (answered by a push); with no
    // client the list is emptied.
    void fetchAccountActivityInfoFromServer();

    // Payments and edits. Each goes to the service at once; the list shows the result
    // when the service pushes it. One the service refuses brings an alert and a reload.
    // The payment sheet, made on first use.
    NewPaymentWindowController *paymentController();
    // Opens the sheet on a new payment of the billing client's balance; it is stored only
    // when the user confirms it.
    void makePayment();
    // Pays what is still open of each selected invoice or statement, one allocation
    // each; refused with a message when they are of several clients.
    void addPaymentForSelectedInvoice();
    // Sends a new payment, or the selected payment replaced; false when refused.
    bool handlePaymentDictionary(const QVariantMap &payment, bool editingExistingPayment);
    // Opens the selected activity: a payment in the payment sheet, a document in the
    // inspector.
    void edit();
    // Sends the document inspector's values for the selected document; false when refused.
    bool commitInvoiceEdit(const QVariantMap &values);
    bool commitInvoiceEdit(const AccountActivityPtr &activity, const QVariantMap &values);
    BillingInspectorView *inspectorView() const;
    ArrowPopupWindow *inspectorWindow() const;
    // Asks, then deletes the selected activity; only the Delete button deletes.
    void deleteSelectedActivity();
    // The notes pop-up of the selected activity over the column's cell.
    void openNotesWindowInColumn(int column);
    void closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor) override;

    // Exports. The invoices of every activity, whatever the filters show, as the
    // transaction file of an accounting program, written where the user chooses (a
    // neutral name on the desktop first); false when nothing was written.
    bool exportIIF();
    // The selected payment as a transaction of the finance application's account, named
    // after its client as the client list names it now; a document has no transaction (a
    // beep).
    bool makeTransactionInFenro(const QString &accountIdentifier) override;

    // --- The preview and what is made of the selected document ---
    BillingPreviewView *previewView() const { return m_preview; }
    // Previews the selected activity; a document's stored data is fetched on its first
    // view, its PDF made once and kept on it.
    void previewSelection();
    // Runs `then` with the document's PDF once it is made: at once when it was made before
    // or is stored with it (a reminder's), else once document production rendered it and
    // kept it on the document (a web archive later, the window working meanwhile). Without
    // a PDF `then` gets the reason. A document renders once however many wait for it; a
    // pane gone meanwhile is not called.
    using PDFReady = std::function<void(const QByteArray &pdf, const QString &error)>;
    void whenDocumentPDFIsMade(const std::shared_ptr<ArchivedInvoice> &document, PDFReady then);
    bool isMakingPDF(const ArchivedInvoice &document) const { return m_makingPDF.contains(&document); }
    // The document's stored data (rich text, web archive, stored PDF) from the service,
    // unless it has some already.
    void loadDocumentData(ArchivedInvoice &document) const;

    // The outputs below that need a PDF not made yet follow once it is made, and their
    // answer true then means started; a PDF that cannot be made is told.
    // The selected document as MHTML (a web archive), else PDF, else RTF; its XML copy.
    // Written where the user chooses; false when nothing was written.
    bool exportDocument();
    bool exportXML();
    // The selected document's PDF in the desktop's PDF viewer, from a file of the
    // process's private temporary folder; false with a beep without one.
    bool showInPreview();
    // The selected document mailed to its client by the desktop's mail program, as a PDF
    // attachment (sendAsPDFAttachment, emailInvoice tag 0) or as its text (tag 1); false
    // with a beep without a document or mail service, with an alert when it was not sent.
    bool sendAsPDFAttachment();
    bool emailInvoice(int tag);
    // Opens a file with the desktop's program for it; tests give their own.
    using FileOpener = std::function<bool(const QString &path)>;
    void setFileOpener(FileOpener opener) { m_fileOpener = std::move(opener); }

    // Printing: the table when it has the focus, else the selected document with the
    // print dialog. The printer versions print without asking; the document fills the
    // page unless `keepMargins` (the Alt key held).
    bool printDocument() override;
    // The table or the selected document, with the print dialog.
    bool printWithDialog(bool table);
    bool answersPrintDocument() const override { return true; }
    bool printBillingTable(QPrinter &printer) const;
    // The selected activity's PDF as made so far (the preview makes a document's); false
    // with a beep when there is none yet.
    bool printSelectedDocument(QPrinter &printer, bool keepMargins);

    // Selects the overdue invoice of the latest date, when shown; while the list is being
    // fetched, once it arrives.
    bool selectMostRecentOverdueInvoice() override;
    // Shows the projects of the selected invoices in the project list; "Project Not
    // Found" when one of them is gone.
    bool showProjectsForSelectedInvoices();
    // Whether the selection is an invoice or estimate made from projects.
    bool selectedActivityCanLinkToProject() const;

    // Reminders: each overdue unpaid invoice's PDF (the selected one's alone) stamped by
    // document production's window, then stored as a reminder due in the user's
    // "daysUntilInvoiceIsDue" days (14 when absent). Unavailable without document
    // production's stamp.
    static const QString DaysUntilDueKey; // "daysUntilInvoiceIsDue"
    static QDateTime reminderDueDate(const Defaults &defaults, const QDateTime &now);
    static bool canMakeReminders();
    bool addInvoiceReminderForSelectedInvoice();
    // The number of reminders whose stamp opened or waits for its invoice's PDF.
    int addInvoiceReminderForOverdueInvoices();
    // Sends the stamped PDF as a new reminder of the invoice the info describes; false
    // after an alert when the service refused it.
    bool storeReminder(const QByteArray &stamped, const QVariantMap &info);

    // Statements: the statement sheet of document production for the billing client, with
    // its statement-compatible activities sorted by date, starting at the client's latest
    // statement, else its first activity. False with a beep without a client or the sheet.
    QDateTime preferredStatementStartDate() const;
    bool makeStatement();

    // The pane's menu, validated whenever it opens.
    enum class Command {
        AddPaymentForSelectedInvoice,
        Edit,
        Delete,
        Export,
        ExportXML,
        ShowInPreview,
        PrintDocument,
        ShowProjects,
        AddReminder,
        AddRemindersForOverdue,
        MailAsPDFAttachment,
        MailAsText,
    };
    struct CommandState
    {
        bool enabled = false;
        QString title;
    };
    static CommandState validateCommand(Command command, const AccountActivity *selected);
    QMenu *billingMenu() const { return m_billingMenu; }

    // ShellPane
    QWidget *paneView() override;
    bool getInfo() override;
    bool selectedActivityIsPayment() const override;
    bool isFirstResponderController() const override;
    void setIsSelectedPane(bool selected) override;
    void setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &clients) override;
    int selectedItemCount() const override;
    bool showAccountActivities(const QStringList &identifiers) override;

    // BillingPaneReceiver: the service's pushes.
    void setAccountActivities(const std::optional<QList<ArchivablePtr>> &activities) override;
    void addAccountActivity(const ArchivablePtr &activity) override;
    QList<ArchivablePtr> accountActivities() const override;
    void replaceObjectInAccountActivitiesAtIndex(qsizetype index, const ArchivablePtr &activity) override;
    // The client list's copy changed: it becomes the single client when it is the
    // billing client.
    void listedClientChanged(const std::shared_ptr<ClientSpec> &client) override;

    // BillingTableDelegate
    void closePopupInspector() override;
    void showPopUpInspectorAtPoint(const QPoint &windowPoint) override;
    // A reminder and the invoice it reminds of light up together.
    std::optional<QColor> backgroundColorForRow(int row) const override;

Q_SIGNALS:
    // The balance or its text may have changed.
    void balanceChanged();
    void selectionChanged();

private:
    void buildView();
    void buildMenu();
    void validateMenu();
    void readDefaults();
    // Fits the columns up to Status to their headers and values (a width the user chose is
    // only widened), and holds the list wide enough to show them.
    void fitColumns();
    void updateFilterButtonStates();
    void updateBalanceField();
    void selectionDidChange();
    // Runs the change with the selection's own signal held, then selectionDidChange()
    // once, so that the preview fetches and renders once for all the change does.
    void changeSelection(const std::function<void()> &change);
    void setClient(const std::shared_ptr<ClientSpec> &client);
    // The point in the table's window at the cell of the selected row in that column,
    // scrolled into view and within the part of it the table shows.
    QPoint cellPoint(int column);
    QString columnIdentifierAt(const QPoint &windowPoint) const;
    // The reminder's stamp for the invoice with its due date moved ahead.
    void openReminderStamp(const ArchivedInvoice &invoice, const QByteArray &pdf);
    // Runs `then` with the selected document's PDF once made, after an alert titled
    // `failure` when none can be; false with a beep without a selected document.
    bool withSelectedPDF(const QString &failure, std::function<void(const std::shared_ptr<ArchivedInvoice> &document, const QByteArray &pdf)> then);
    static bool printPDF(QPrinter &printer, const QByteArray &pdf, bool keepMargins);
    // The alert of a refused request, then the list again from the service.
    // `reason`: the service's own words, shown instead of the guess that another user
    // changed the activity.
    void requestRefused(const QString &reason = {});
    bool eventFilter(QObject *watched, QEvent *event) override;

    Defaults &m_defaults;
    BillingActivityModel *m_model = nullptr;
    BillingFilterModel *m_filter = nullptr;
    BillingPaneReceiver *m_previousReceiver = nullptr;
    QPointer<QWidget> m_view;
    QSplitter *m_split = nullptr;
    BillingTableView *m_table = nullptr;
    // Watched for Alt-clicks on notes.
    QPointer<QWidget> m_viewport;
    QComboBox *m_sortPopUp = nullptr;
    QLabel *m_infoField = nullptr;
    QLabel *m_owesField = nullptr;
    QLabel *m_balanceField = nullptr;
    BillingPreviewView *m_preview = nullptr;
    FileOpener m_fileOpener;
    QHash<int, QAbstractButton *> m_filterButtons;
    QMenu *m_billingMenu = nullptr;
    QHash<Command, QAction *> m_menuItems;
    NewPaymentWindowController *m_paymentController = nullptr;
    QPointer<ArrowPopupWindow> m_inspector;
    QPointer<BillingInspectorView> m_inspectorView;
    QList<std::shared_ptr<ClientSpec>> m_clients;
    std::shared_ptr<ClientSpec> m_client;
    QString m_infoString;
    bool m_isSelectedPane = false;
    bool m_needsDataRefetched = false;
    // The list asked of the service has not arrived yet.
    bool m_awaitingActivities = false;
    // The overdue invoice is selected once the awaited list arrives.
    bool m_selectOverdueOnArrival = false;
    // Above 0 while changeSelection() runs.
    int m_selectionHeld = 0;
    // Columns the user resized, and whether the list is fitting them itself.
    QSet<int> m_userSizedColumns;
    bool m_fittingColumns = false;
    // Who waits for each document's PDF being made.
    QHash<const ArchivedInvoice *, QList<PDFReady>> m_makingPDF;
};
