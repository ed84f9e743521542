// The billing pane's preview of the selected activity and what is made of it: exports,
// the desktop's PDF viewer, printing, the projects of invoices and overdue reminders.

#include "controls/shared/ChildWindows.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/accounts/JUVPayment.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/FileExport.h"
#include "panes/PanesLogging.h"
#include "panes/billing/BillingActivityModel.h"
#include "panes/billing/BillingPreviewView.h"
#include "panes/billing/BillingWindowController.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListController.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

// Turns the selected billing activity into a preview, a file, a mail, a printout, a statement or a
// reminder. Outputs that need a PDF take one path: loadDocumentData() fills in the stored data,
// then whenDocumentPDFIsMade() answers from the document's cache or queues the caller in
// m_makingPDF until document production has rendered. A callback can therefore run before the
// starting method returns or long afterwards, so results travel in shared flags, and an unset flag
// means the work is still pending. Rendering, mail, stamps and statements come from the functions
// in SubsystemEntries, which are tested before use because any of them may be absent.
const QString BillingWindowController::DaysUntilDueKey = u"daysUntilInvoiceIsDue"_s;

namespace {

// Null for a payment or a null activity, so callers use it as a type test as well as a cast. The
// raw pointer owns nothing and is good only while a shared pointer elsewhere holds the activity.
ArchivedInvoice *asDocument(const AccountActivityPtr &activity)
{
    return dynamic_cast<ArchivedInvoice *>(activity.get());
}

// The document's number as part of a file name: no folder can be named by it.
QString fileNamePart(const QString &number)
{
    // Separators and control characters are dropped, not replaced: "Invoice 20/07" becomes
    // "Invoice 2007". Two numbers that differ only in such characters therefore give the same
    // name.
    QString part;
    for (const QChar c : number) {
        if (c != u'/' && c != u'\\' && !c.isNull() && c.category() != QChar::Other_Control)
            part += c;
    }
    return part.trimmed();
}

} // namespace

// --- Preview ---

void BillingWindowController::loadDocumentData(ArchivedInvoice &document) const
{
    // Any one kind of data is enough to skip the request, a PDF rendered earlier included, so
    // calling this before each output asks the service at most once for a document that has data.
    if (!document.invoiceData().isEmpty() || !document.webArchiveData().isEmpty() || !document.persistentPDFData().isEmpty()
        || !document.cachedPDFData().isEmpty())
        return;
    // This waits for the service's answer. When there is none, or it is not a map, the document
    // stays as it was and callers go on with what it has.
    const std::optional<QVariant> answer = NetClientController::sharedInstance().gateway().invoiceInfoForArchivedInvoiceWithId(document.uniqueIdentifier());
    if (!answer || answer->typeId() != QMetaType::QVariantMap) {
        qCInfo(lcPanes) << "billing: no stored data for document" << document.uniqueIdentifier();
        return;
    }
    const QVariantMap info = answer->toMap();
    // A value of another type counts as missing, so it is never converted into bytes that would
    // pass for document data.
    const auto bytes = [&info](const QString &key) {
        const QVariant value = info.value(key);
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    };
    if (const QByteArray rich = bytes(u"invoiceData"_s); !rich.isEmpty())
        document.setInvoiceData(rich);
    if (const QByteArray web = bytes(u"webArchiveData"_s); !web.isEmpty())
        document.setWebArchiveData(web);
    if (const QByteArray stored = bytes(u"persistentPDFData"_s); !stored.isEmpty())
        document.setPersistentPDFData(stored);
}

// `then` may run before this returns or much later, so callers must not capture locals by
// reference. It gets either a PDF and an empty reason, or an empty PDF and a reason.
void BillingWindowController::whenDocumentPDFIsMade(const std::shared_ptr<ArchivedInvoice> &document, PDFReady then)
{
    if (!document->cachedPDFData().isEmpty()) {
        then(document->cachedPDFData(), {});
        return;
    }
    // Copying the stored PDF into the cache lets the next call take the first branch, and lets
    // code that reads only cachedPDFData(), such as printSelectedDocument(), find it.
    if (!document->persistentPDFData().isEmpty()) {
        document->setCachedPDFData(document->persistentPDFData());
        then(document->cachedPDFData(), {});
        return;
    }
    const auto &generate = SubsystemEntries::shared().documentServices().generatePDF;
    if (!generate) {
        then({}, tr("This document is shown once document production is available."));
        return;
    }
    // The raw pointer can serve as the key because the render callback below holds the shared
    // pointer, so the address is not reused while the entry exists.
    QList<PDFReady> &waiting = m_makingPDF[document.get()];
    waiting.append(std::move(then));
    // A second entry means a render is already under way. Three callers during one render leave
    // three entries and one call of generate, and all three are answered when it ends.
    if (waiting.size() > 1)
        return;
    QPointer<BillingWindowController> alive(this);
    // The document stays alive until it is made, whatever pushes replace meanwhile.
    generate(document, [this, alive, document](const QString &error) {
        // Checked before any member is touched, because rendering can outlast the pane. The
        // waiters then go unanswered.
        if (!alive)
            return;
        // The entry is removed before the waiters run, so isMakingPDF() is already false for them,
        // and one that asks again for the same document starts a new render instead of joining a
        // finished one.
        const QList<PDFReady> waiters = m_makingPDF.take(document.get());
        // The callback carries only an error text; the PDF itself is read from the document. When
        // there is a PDF, an error reported beside it is not passed on.
        const QByteArray pdf = document->cachedPDFData();
        const QString reason = pdf.isEmpty() && error.isEmpty() ? tr("This document could not be shown.") : error;
        for (const PDFReady &waiter : waiters)
            waiter(pdf, pdf.isEmpty() ? reason : QString());
    });
}

// The answer tells only whether the PDF was available or is still coming, not whether `then`
// succeeded. Callers that need the outcome of `then` keep a flag of their own, as
// printWithDialog() and emailInvoice() do.
bool BillingWindowController::withSelectedPDF(const QString &failure,
                                              std::function<void(const std::shared_ptr<ArchivedInvoice> &document, const QByteArray &pdf)> then)
{
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(selectedActivity());
    if (!document) {
        UserInterfaceServices::current().beep();
        return false;
    }
    loadDocumentData(*document);
    // Shared rather than local because the callback may write it after this method has returned.
    // It stays unset until the callback runs, which tells "pending" from "failed".
    auto result = std::make_shared<std::optional<bool>>();
    whenDocumentPDFIsMade(document, [document, failure, result, then = std::move(then)](const QByteArray &pdf, const QString &error) {
        *result = !pdf.isEmpty();
        if (pdf.isEmpty())
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, failure, error);
        else
            then(document, pdf);
    });
    // Still being made: the output follows.
    return result->value_or(true);
}

void BillingWindowController::previewSelection()
{
    if (!m_preview)
        return;
    const AccountActivityPtr activity = selectedActivity();
    m_preview->setHeader(activity ? activity->headerText() : QString(), BillingPreviewView::headerColourFor(activity.get()));
    if (!activity) {
        m_preview->showMessage(tr("No Selection"));
        return;
    }
    if (const auto *payment = dynamic_cast<const JUVPayment *>(activity.get())) {
        // Names the documents a payment was allocated to. An identifier that is not in the model,
        // such as that of a deleted invoice, gives an empty name.
        const auto named = [this](const QString &identifier) {
            const int row = m_model->rowOfIdentifier(identifier);
            const AccountActivityPtr paid = row < 0 ? nullptr : m_model->activity(row);
            return paid ? paid->typeName() + u' ' + paid->invoiceNumber() : QString();
        };
        // A payment has no stored document, so its page is drawn here at once and m_makingPDF is
        // not involved.
        m_preview->showPDF(BillingPreviewView::paymentPDF(*payment, named), tr("This payment could not be shown."));
        return;
    }
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(activity);
    if (!document) {
        m_preview->showMessage(tr("No Selection"));
        return;
    }
    loadDocumentData(*document);
    // Must come before the request: a PDF that is already cached is shown during the call below,
    // and this message would then cover it.
    m_preview->showMessage(tr("Making the PDF…"));
    whenDocumentPDFIsMade(document, [this, document](const QByteArray &pdf, const QString &error) {
        // The user may have moved on while it was made.
        if (selectedActivity() != document)
            return;
        // A PDF the view cannot read is also taken out of the cache, so that the next request does
        // not get the same bytes from there.
        if (pdf.isEmpty())
            m_preview->showMessage(error);
        else if (!m_preview->showPDF(pdf, tr("The PDF of this document cannot be read.")))
            document->setCachedPDFData({});
    });
}

// --- Exports ---

bool BillingWindowController::exportDocument()
{
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(selectedActivity());
    if (!document) {
        UserInterfaceServices::current().beep();
        return false;
    }
    loadDocumentData(*document);
    const QString suggested = FileExport::desktopFolder() + u'/' + fileNamePart(document->typeName() + u' ' + document->invoiceNumber());
    const QString title = tr("Export");
    // A web archive needs no rendering, so it is written straight away and the answer is exact.
    if (!document->webArchiveData().isEmpty())
        return FileExport::exportData(m_table->window(), title, suggested, u"mhtml"_s, document->webArchiveData());
    auto result = std::make_shared<std::optional<bool>>();
    // The reason for a missing PDF is ignored because the document's rich text is still to be
    // tried. Only when that is empty too does the export fail, with a beep.
    whenDocumentPDFIsMade(document, [this, document, suggested, title, result](const QByteArray &pdf, const QString &) {
        if (!pdf.isEmpty()) {
            *result = FileExport::exportData(m_table->window(), title, suggested, u"pdf"_s, pdf);
        } else if (!document->invoiceData().isEmpty()) {
            *result = FileExport::exportData(m_table->window(), title, suggested, u"rtf"_s, document->invoiceData());
        } else {
            UserInterfaceServices::current().beep();
            *result = false;
        }
    });
    // If the callback has run, this is whether the file was written. If it has not, the PDF is
    // still being rendered and true means started.
    return result->value_or(true);
}

bool BillingWindowController::exportXML()
{
    const ArchivedInvoice *document = asDocument(selectedActivity());
    // The XML copy is read from the document as it is, without loadDocumentData(), since that does
    // not supply it.
    if (!document || document->XMLString().isEmpty()) {
        if (document)
            qCInfo(lcPanes) << "couldn't save as XML, may be older invoice format";
        UserInterfaceServices::current().beep();
        return false;
    }
    const QString suggested = FileExport::desktopFolder() + u'/' + fileNamePart(document->typeName() + u' ' + document->invoiceNumber());
    return FileExport::exportData(m_table->window(), tr("Export XML"), suggested, u"xml"_s, document->XMLString().toUtf8());
}

bool BillingWindowController::showInPreview()
{
    // withSelectedPDF() answers true even when the viewer could not be started, so the opening is
    // recorded separately.
    auto opened = std::make_shared<bool>(false);
    const bool started = withSelectedPDF(tr("The PDF Could Not Be Opened"), [this, opened](const auto &document, const QByteArray &pdf) {
        const QString name = fileNamePart(tr("Invoice") + u' ' + document->invoiceNumber());
        const std::optional<QString> path = PathSafety::childPath(PathSafety::privateTemporaryFolder(), name + u".pdf"_s);
        if (!path || !FileExport::writeFile(*path, pdf))
            return;
        *opened = m_fileOpener ? m_fileOpener(*path) : QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
        if (!*opened)
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("The PDF Could Not Be Opened"),
                                                      tr("No program to show PDF files was found."));
    });
    // Made at once: whether it opened; else it opens once made.
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(selectedActivity());
    // With a cached PDF and no viewer, `started` is true, `*opened` is false and nothing is being
    // made, so the answer is false. While the PDF is being rendered, isMakingPDF() makes it true.
    return started && (*opened || (document && isMakingPDF(*document)));
}

// --- Mail ---

bool BillingWindowController::sendAsPDFAttachment()
{
    return emailInvoice(0);
}

bool BillingWindowController::emailInvoice(int tag)
{
    using Form = SubsystemEntries::DocumentServices::MailForm;
    const auto &mail = SubsystemEntries::shared().documentServices().mail;
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(selectedActivity());
    if (!mail || !document || (tag != 0 && tag != 1)) {
        UserInterfaceServices::current().beep();
        return false;
    }
    // The copy the service sent lacks the stored document.
    loadDocumentData(*document);
    // Looks the mail service up again because it may run after a render, when the service checked
    // above could have been withdrawn. It captures nothing, so it can outlive this call.
    const auto send = [](const ArchivedInvoice &sent, Form form) {
        const auto &mailNow = SubsystemEntries::shared().documentServices().mail;
        QString error;
        if (!mailNow) {
            UserInterfaceServices::current().beep();
            return false;
        }
        if (!mailNow(sent, form, &error)) {
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("The Mail Was Not Made"), error);
            return false;
        }
        return true;
    };
    // Text needs no PDF. Without a renderer the attachment form is also handed over directly, and
    // the mail service works with the data the document holds.
    if (tag == 1 || !SubsystemEntries::shared().documentServices().generatePDF)
        return send(*document, tag == 1 ? Form::Text : Form::PDFAttachment);
    // The attachment is the PDF the pane makes without blocking; the mail follows it.
    auto sent = std::make_shared<std::optional<bool>>();
    // The bytes are not passed on, because the mail service takes the document, on which the PDF
    // is cached by now.
    withSelectedPDF(tr("The Mail Was Not Made"), [send, sent](const auto &made, const QByteArray &) { *sent = send(*made, Form::PDFAttachment); });
    // Three outcomes: the mail was tried and its result is known; the PDF is still being made,
    // which counts as started; or the PDF failed at once, which leaves `sent` unset and nothing
    // being made, hence false.
    return sent->value_or(isMakingPDF(*document));
}

// --- Printing ---

bool BillingWindowController::printDocument()
{
    return printWithDialog(m_table->hasFocus());
}

bool BillingWindowController::printWithDialog(bool table)
{
    const AccountActivityPtr selected = selectedActivity();
    if (!table && !selected) {
        UserInterfaceServices::current().beep();
        return false;
    }
    // Alt held when the command is chosen keeps the printer's margins.
    const bool keepMargins = QApplication::keyboardModifiers() & Qt::AltModifier;
    // The dialog opens only once the content is there, so for a document still being rendered it
    // appears when the render ends. `pdf` is unused when the table is printed.
    const auto print = [this, table, keepMargins](const QByteArray &pdf) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, m_table->window());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        return table ? printBillingTable(printer) : printPDF(printer, pdf, keepMargins);
    };
    // The table and a payment need no rendering: the table is grabbed from the widget, and a
    // payment's PDF is the one the preview shows.
    if (table || !std::dynamic_pointer_cast<ArchivedInvoice>(selected))
        return print(table ? QByteArray() : m_preview->pdfData());
    // A document prints once its PDF is made.
    auto printed = std::make_shared<std::optional<bool>>();
    const bool started
        = withSelectedPDF(tr("The Document Could Not Be Printed"), [print, printed](const auto &, const QByteArray &pdf) { *printed = print(pdf); });
    return started && printed->value_or(true);
}

bool BillingWindowController::printBillingTable(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    const QString title = m_client ? m_client->clientName() : tr("Billing");
    QFont heading = painter.font();
    heading.setBold(true);
    painter.setFont(heading);
    const QRect titleRect = painter.boundingRect(page, Qt::AlignLeft | Qt::AlignTop, title);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop, title);
    // The whole table, scaled to fit the rest of the page in both directions.
    const QSize size(m_table->horizontalHeader()->length() + 2, m_table->horizontalHeader()->height() + m_table->verticalHeader()->length() + 2);
    QWidget *table = m_table;
    const QSize shown = table->size();
    // grab() paints only what the widget lays out, so the table is enlarged for the moment to show
    // every row, and never made smaller than it is. Its old size is restored right after the grab.
    table->resize(size.expandedTo(shown));
    const QPixmap grab = table->grab(QRect(QPoint(0, 0), size));
    table->resize(shown);
    const QRect area = page.adjusted(0, titleRect.height() * 2, 0, 0);
    // The tighter direction decides. A table of 400 by 2000 in an area of 1000 by 1500 is scaled
    // by 0.75, not 2.5, and is drawn 300 by 1500 on a single page.
    const QSize fitted = grab.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(area.topLeft(), fitted), grab);
    return painter.end();
}

bool BillingWindowController::printSelectedDocument(QPrinter &printer, bool keepMargins)
{
    const AccountActivityPtr selected = selectedActivity();
    const auto *document = dynamic_cast<const ArchivedInvoice *>(selected.get());
    // This does not start a render: a document must have its PDF cached already, while a payment
    // borrows the one in the preview.
    const QByteArray pdf = document ? document->cachedPDFData() : selected ? m_preview->pdfData() : QByteArray();
    if (pdf.isEmpty()) {
        UserInterfaceServices::current().beep();
        return false;
    }
    return printPDF(printer, pdf, keepMargins);
}

bool BillingWindowController::printPDF(QPrinter &printer, const QByteArray &pdf, bool keepMargins)
{
    QByteArray bytes = pdf;
    QPdfDocument source;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    source.load(&buffer);
    if (source.status() != QPdfDocument::Status::Ready || source.pageCount() < 1) {
        UserInterfaceServices::current().beep();
        return false;
    }
    // The page layout has to be set before the painter begins, since it fixes the area the
    // painter's viewport reports.
    if (!keepMargins) {
        printer.setFullPage(true);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = 0; page < source.pageCount(); ++page) {
        // Beginning the painter already opened the first page, so a new one is asked for only from
        // the second on; otherwise the printout would start with a blank sheet.
        if (page > 0 && !printer.newPage())
            return false;
        const QRect target = painter.viewport();
        // 300 dpi, scaled by the painter: at the printer's own resolution a page takes
        // hundreds of megabytes.
        const QSize pixels = (source.pagePointSize(page) * 300.0 / 72).toSize();
        // Page sizes are in points, 72 to the inch: 612 by 792 points give 2550 by 3300 pixels.
        // The image is then fitted into the printable area from its top left corner with its
        // proportions kept.
        painter.drawImage(QRect(target.topLeft(), pixels.scaled(target.size(), Qt::KeepAspectRatio)), source.render(page, pixels));
    }
    return painter.end();
}

// --- Selection commands ---

bool BillingWindowController::selectMostRecentOverdueInvoice()
{
    // The old list is about to be replaced, so the wish is only noted. False here means "not
    // selected yet", not "no overdue invoice".
    if (m_awaitingActivities) {
        m_selectOverdueOnArrival = true;
        return false;
    }
    AccountActivityPtr latest;
    for (const AccountActivityPtr &activity : activities()) {
        const ArchivedInvoice *document = asDocument(activity);
        // With equal dates the later one in the service's order wins, because the comparison
        // accepts equality.
        if (document && document->overdue() && (!latest || asDocument(latest)->displayDate() <= document->displayDate()))
            latest = activity;
    }
    return latest && selectActivityWithId(latest->uniqueIdentifier());
}

bool BillingWindowController::selectedActivityCanLinkToProject() const
{
    const AccountActivityPtr selected = selectedActivity();
    return selected && (selected->activityType() == AccountActivity::ActivityTypeInvoice || selected->activityType() == AccountActivity::ActivityTypeEstimate);
}

bool BillingWindowController::showProjectsForSelectedInvoices()
{
    ChildWindows::ofMainWindow().closeChildWindows();
    QStringList identifiers;
    for (const AccountActivityPtr &activity : selectedActivities()) {
        if (const ArchivedInvoice *document = asDocument(activity)) {
            for (const QString &identifier : document->projectIDs()) {
                // Duplicates must go, because the number of projects found is compared with the
                // number asked for. Two invoices of one project ask for a single identifier and
                // expect a single project.
                if (!identifiers.contains(identifier))
                    identifiers.append(identifier);
            }
        }
    }
    if (identifiers.isEmpty()) {
        UserInterfaceServices::current().beep();
        return false;
    }
    if (ClientListController *clients = ClientListController::sharedInstance())
        clients->commands().selectProjectsTab();
    const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForProjectsWithIds(identifiers);
    ShellPane *list = PaneRegistry::shared().pane(PaneRegistry::Role::ProjectList);
    // All or nothing: if two of three projects still exist, the list is not changed and the alert
    // appears. The projects tab has been selected by then in either case.
    const bool found = projects && projects->size() == identifiers.size() && list && list->showProjects(*projects);
    if (!found) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Project Not Found"),
                                                  tr("We couldn't find at least one of the projects for the invoice.  The project was probably deleted."));
    }
    return found;
}

// --- Statements ---

QDateTime BillingWindowController::preferredStatementStartDate() const
{
    const std::shared_ptr<ClientSpec> client = clientForBilling();
    QDateTime latestStatement;
    QDateTime earliest;
    for (const AccountActivityPtr &activity : activities()) {
        if (!client || activity->clientIdentifier() != client->uniqueIdentifier())
            continue;
        const QDateTime date = activity->date();
        if (!date.isValid())
            continue;
        // If a client's first activity is of 5 January and its statements are of 1 February and 1
        // March, the result is 1 March; without statements it is 5 January. Without a client or a
        // valid date the result is an invalid date.
        if (activity->activityType() == AccountActivity::ActivityTypeStatement && (!latestStatement.isValid() || date > latestStatement))
            latestStatement = date;
        if (!earliest.isValid() || date < earliest)
            earliest = date;
    }
    return latestStatement.isValid() ? latestStatement : earliest;
}

bool BillingWindowController::makeStatement()
{
    const auto &open = SubsystemEntries::shared().documentServices().statement;
    const std::shared_ptr<ClientSpec> client = clientForBilling();
    if (!open || !client) {
        UserInterfaceServices::current().beep();
        return false;
    }
    const KeyPredicate compatible = ArchivedInvoice::statementCompatiblePredicate();
    QList<AccountActivityPtr> offered;
    for (const AccountActivityPtr &activity : activities()) {
        if (activity->clientIdentifier() == client->uniqueIdentifier() && compatible.evaluate(*activity))
            offered.append(activity);
    }
    // The stable sort keeps activities of the same date in the service's order.
    std::stable_sort(offered.begin(), offered.end(), [](const AccountActivityPtr &a, const AccountActivityPtr &b) { return a->date() < b->date(); });
    QList<QVariantMap> infos;
    infos.reserve(offered.size());
    for (const AccountActivityPtr &activity : std::as_const(offered))
        infos.append(activity->statementInfo());
    // The start date is worked out from all the client's activities, not just the ones offered
    // here, so it may be the date of one the predicate left out.
    open(client, infos, preferredStatementStartDate(), paneView()->window());
    return true;
}

// --- Reminders ---

QDateTime BillingWindowController::reminderDueDate(const Defaults &defaults, const QDateTime &now)
{
    const QVariant stored = defaults.objectForKey(DaysUntilDueKey);
    // Stored values are kept within 0 to 3650: 30 stays 30, -5 becomes 0, 5000 becomes 3650, and a
    // text such as "soon" leaves 14.
    qint64 days = 14;
    bool ok = false;
    // A stored value that is no number of days counts as absent.
    if (const qint64 value = stored.toLongLong(&ok); stored.isValid() && ok)
        days = std::clamp<qint64>(value, 0, 3650);
    return now.addDays(days);
}

bool BillingWindowController::canMakeReminders()
{
    const auto &services = SubsystemEntries::shared().documentServices();
    return services.generatePDF && services.watermark;
}

void BillingWindowController::openReminderStamp(const ArchivedInvoice &invoice, const QByteArray &pdf)
{
    QVariantMap info = invoice.dictionary();
    // Replaces the invoice's own due date. The rest of the map goes through the stamp window and
    // back, and storeReminder() reads the invoice's identifier, number and client from it.
    info.insert(u"dueDate"_s, reminderDueDate(m_defaults, Clock::current().now()));
    // The stamp window can outlive the pane; its answer is then false and nothing is stored.
    QPointer<QObject> alive(this);
    SubsystemEntries::shared().documentServices().watermark(
        pdf, info, [this, alive](const QByteArray &stamped, const QVariantMap &back) { return alive && storeReminder(stamped, back); });
}

bool BillingWindowController::addInvoiceReminderForSelectedInvoice()
{
    const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(selectedActivity());
    // An invoice chosen by hand need not be overdue or unpaid, unlike in
    // addInvoiceReminderForOverdueInvoices().
    if (!canMakeReminders() || !document || document->isReminder() || document->isEstimate()) {
        UserInterfaceServices::current().beep();
        return false;
    }
    return withSelectedPDF(tr("No Reminder Made"), [this](const auto &invoice, const QByteArray &pdf) { openReminderStamp(*invoice, pdf); });
}

int BillingWindowController::addInvoiceReminderForOverdueInvoices()
{
    if (!canMakeReminders()) {
        UserInterfaceServices::current().beep();
        return 0;
    }
    int started = 0;
    // A copy: stamps finished meanwhile push a new list.
    const QList<AccountActivityPtr> all = activities();
    for (const AccountActivityPtr &activity : all) {
        const auto document = std::dynamic_pointer_cast<ArchivedInvoice>(activity);
        if (!document || document->isReminder() || !document->overdue() || document->paid())
            continue;
        loadDocumentData(*document);
        // Read only when the PDF was made at once; one made later counts as started.
        auto failed = std::make_shared<bool>(false);
        // A failure affects only its own invoice: it brings an alert and the loop goes on. With
        // three overdue invoices, one of which fails at once, the answer is 2.
        whenDocumentPDFIsMade(document, [this, document, failed](const QByteArray &pdf, const QString &error) {
            *failed = pdf.isEmpty();
            if (pdf.isEmpty()) {
                qCWarning(lcPanes) << "billing: no PDF for the reminder of" << document->uniqueIdentifier();
                UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("No Reminder Made"),
                                                          tr("%1 %2: %3").arg(document->typeName(), document->invoiceNumber(), error));
                return;
            }
            openReminderStamp(*document, pdf);
        });
        if (!*failed)
            ++started;
    }
    return started;
}

bool BillingWindowController::storeReminder(const QByteArray &stamped, const QVariantMap &info)
{
    // Without a stamped PDF there is nothing to store, so this ends without an alert or a reload.
    if (stamped.isEmpty())
        return false;
    auto reminder = std::make_shared<InvoiceReminder>();
    reminder->setPersistentPDFData(stamped);
    reminder->setDate(Clock::current().now());
    reminder->setAttachedActivityID(info.value(u"uniqueIdentifier"_s).toString());
    reminder->setInvoiceNumberText(info.value(u"invoiceNumber"_s).toString());
    reminder->setDueDate(info.value(u"dueDate"_s).toDateTime());
    const QString client = info.value(u"clientIdentifier"_s).toString();
    reminder->setClientIdentifier(client);
    // An invoice without a client is handled like a refusal by the service and never sent, since
    // the request needs the client's identifier.
    if (client.isEmpty() || !NetClientController::sharedInstance().gateway().setInvoiceReminder(reminder, client)) {
        requestRefused();
        return false;
    }
    return true;
}
