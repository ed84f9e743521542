/*
 * Shows a filled invoice or estimate in a window, takes changes to its number, due date and page
 * set-up, and prints, exports, delivers or stores it. The state shared by all of this is m_filled:
 * a change goes into its info or its layout, and showDocument() then rebuilds the views and m_pdf
 * from it. That same m_pdf is handed over for delivery and for the commit, so a change to m_filled
 * needs a showDocument() before either. Rich-text and HTML documents take separate paths for
 * viewing, printing and exporting. Two flags, m_delivered and m_committed, decide whether closing
 * asks first.
 */
#include "documents/widgets/InvoicePreviewController.h"

#include "controls/windows/ScreenFit.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebDocumentPage.h"
#include "documents/web/WebViewPDF.h"
#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/InvoiceCommit.h"
#include "documents/widgets/MultiplePageView.h"
#include "documents/widgets/ScalingScrollView.h"
#include "documents/widgets/ZYRPDFView.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "model/accounts/ArchivedInvoice.h"
#include "panes/FileExport.h"
#include "panes/billing/BillingWindowController.h"
#include "transfer/clients/ClientSpec.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

// The parameter is moved into m_filled before the widgets are made, so the body has to read
// m_filled; `filled` has been emptied by then. The document is shown last, because showDocument()
// writes into widgets that have to be set up first.
InvoicePreviewController::InvoicePreviewController(FilledInvoice filled, CalendarStore &calendars, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_filled(std::move(filled))
    , m_heading(new QLabel(this))
    , m_number(new QLineEdit(this))
    , m_dueDate(new QDateEdit(this))
    , m_totals(new QLabel(this))
    , m_tabs(new QTabWidget(this))
    , m_textPages(new QStackedWidget(this))
    , m_scroll(new ScalingScrollView(this))
    , m_pages(new MultiplePageView)
    , m_continuous(new QTextEdit(this))
    , m_pagesButton(new QToolButton(this))
    , m_pdfView(new ZYRPDFView(this))
    , m_done(new QPushButton(tr("Done"), this))
    , m_export(new QPushButton(tr("Export..."), this))
    , m_calendars(calendars)
    , m_alarm(new CalAlarmController(calendars, this))
    , m_delivery(new DocumentDelivery(*this, this))
{
    // The window deletes itself once a close is accepted, so a pointer to it must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_filled.info.value(u"title"_s).toString());
    m_heading->setWordWrap(true);
    m_heading->setText(m_filled.info.value(u"headingInfo"_s).toString());
    m_number->setObjectName(u"invoiceNumber"_s);
    m_dueDate->setObjectName(u"invoiceDueDate"_s);
    m_dueDate->setCalendarPopup(true);
    // The day is taken in local time, exactly as done() takes it when it looks for a change.
    // Otherwise an untouched field could pass for an edited one: 23:00 UTC on the 16th is already
    // the 17th two hours further east.
    m_dueDate->setDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date());
    const bool estimate = m_filled.info.value(u"isEstimate"_s).toBool();

    auto *fields = new QFormLayout;
    fields->addRow(tr("Number:"), m_number);
    fields->addRow(tr("Due date:"), m_dueDate);
    // An estimate is not due.
    fields->setRowVisible(m_dueDate, !estimate);
    auto *info = new QHBoxLayout;
    info->addLayout(fields, 1);
    info->addWidget(m_totals, 0, Qt::AlignTop);

    m_totals->setObjectName(u"totalsInfo"_s);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_scroll->setWidget(m_pages);
    connect(m_scroll, &ScalingScrollView::scaleFactorChanged, m_pages, &MultiplePageView::setScale);
    m_scroll->restoreScaleFactor();
    // The scale is also handed over directly, so the pages have it whether or not restoring it
    // emits the signal.
    m_pages->setScale(m_scroll->scaleFactor());
    // Continuously the text is shown as on paper, whatever the palette.
    m_continuous->setReadOnly(true);
    m_continuous->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_continuous->setLineWrapMode(QTextEdit::WidgetWidth);
    QPalette paper = m_continuous->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    m_continuous->setPalette(paper);
    m_textPages->addWidget(m_scroll);
    m_textPages->addWidget(m_continuous);
    m_textPages->setObjectName(u"RTFInvoicePreviewTab"_s);
    m_pdfView->setObjectName(u"PDFInvoicePreviewTab"_s);
    m_pagesButton->setText(tr("Pages"));
    m_pagesButton->setCheckable(true);
    m_pagesButton->setChecked(true);
    connect(m_pagesButton, &QToolButton::toggled, this, &InvoicePreviewController::setHasMultiplePages);
    // An HTML document has no pages of rich text: its web page shows it, and its PDF its
    // pages.
    if (!m_filled.layout->isHtml()) {
        m_tabs->addTab(m_textPages, tr("Document"));
    } else {
        // These widgets are children of the window but go into no tab here, so unless hidden they
        // would appear on top of the others.
        m_textPages->hide();
        m_pagesButton->hide();
        // The page belongs to the page host, which outlives the window.
        m_webPage = new WebDocumentPage;
        m_webView = new QWebEngineView(this);
        m_webView->setObjectName(u"HTMLInvoicePreviewTab"_s);
        m_webView->setPage(m_webPage);
        m_webView->setContextMenuPolicy(Qt::NoContextMenu);
        m_tabs->addTab(m_webView, tr("Web Page"));
    }
    m_tabs->addTab(m_pdfView, tr("PDF"));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    // The due-date event starts from the document's due date and its projects' calendar.
    m_alarm->setDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date());
    m_alarm->setAlarmTriggerDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime());
    if (const QString calendar = m_filled.info.value(u"selectedCalendar"_s).toString(); !calendar.isEmpty())
        m_alarm->setSelectedCalendar(calendar);
    // done() passes over the event for an estimate as well, so the two conditions have to stay
    // alike.
    m_alarm->setVisible(!estimate);

    auto *deliver = new QToolButton(this);
    deliver->setText(tr("Delivery Options"));
    deliver->setPopupMode(QToolButton::InstantPopup);
    deliver->setMenu(DocumentDelivery::emailInvoiceMenuWithTarget(*m_delivery, deliver));

    auto *buttons = new QDialogButtonBox(this);
    auto *pageSetup = new QPushButton(tr("Page Setup..."), this);
    pageSetup->setObjectName(u"pageSetup"_s);
    connect(pageSetup, &QPushButton::clicked, this, &InvoicePreviewController::doPageLayout);
    buttons->addButton(deliver, QDialogButtonBox::ActionRole);
    buttons->addButton(pageSetup, QDialogButtonBox::ActionRole);
    buttons->addButton(m_pagesButton, QDialogButtonBox::ActionRole);
    buttons->addButton(m_export, QDialogButtonBox::ActionRole);
    connect(m_export, &QPushButton::clicked, this, [this] { exportDocument(); });
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(m_done, QDialogButtonBox::AcceptRole);
    m_done->setDefault(true);
    // Cancel goes through closeEvent() like the window's own close button, so a delivered document
    // is asked about here too.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // The window closes only when done() reports the document stored; after a refusal it stays
    // open with the user's entries.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (done())
            close();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addLayout(info);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_alarm);
    layout->addWidget(buttons);
    resize(ScreenFit::sizeWithinScreen(*this, QSize(720, 860)));
    showDocument();
}

InvoicePreviewController::~InvoicePreviewController()
{
    // The PDF document is a member and is destroyed before the child widgets are, so the view has
    // to let go of it first.
    m_pdfView->setDocument(nullptr);
    // The page is not a child of this window, so destroying the window would not release it.
    WebDocumentPage::dispose(m_webPage);
    // The margin controller is shared between windows. Its delegate is cleared only while it is
    // still this window, since another preview may have registered itself in the meantime.
    if (m_pageSetupAsked && MarginController::sharedInstance().delegate() == this)
        MarginController::sharedInstance().setDelegate(nullptr);
}

// Rebuilds the views and m_pdf from m_filled; it runs at opening and after a refill, a new number
// or a new page set-up. The number field is overwritten from the info, which is why done() puts an
// edited number there before it fills again.
void InvoicePreviewController::showDocument()
{
    JUVDataLayout &layout = *m_filled.layout;
    m_number->setText(m_filled.info.value(u"invoiceNumber"_s).toString());
    showTotals();
    if (!layout.isHtml()) {
        m_pages->setPrintInfo(layout.pageSetup());
        m_pages->setPages(layout.printedPages());
        // The continuous column takes its width from the window, not from the paper. A
        // child of the view, it goes when the view takes the next one.
        QTextDocument *text = layout.textDocument() ? layout.textDocument()->clone(m_continuous) : new QTextDocument(m_continuous);
        // The size is cleared on the clone only; the engine's own document keeps its page size for
        // the pages and the PDF.
        text->setPageSize(QSizeF());
        m_continuous->setDocument(text);
    } else {
        // The filled page shows while its pages are made.
        m_webPage->showDocument(layout.string().toUtf8(), layout.templateFolder());
        m_tabs->setCurrentWidget(m_webView);
    }
    // Cleared first, so the reason of an earlier failure cannot remain beside a PDF that was made.
    m_pdfError.clear();
    m_pdf = InvoiceCommit::documentPDF(m_filled, &m_pdfError);
    // The view gives up the old document before the next line destroys it.
    m_pdfView->setDocument(nullptr);
    m_pdfDocument = std::make_unique<QPdfDocument>();
    // The PDF document reads from the buffer for as long as it is shown, so it owns the buffer and
    // both go together. The data is set before opening, because an open QBuffer does not accept
    // new data.
    auto *buffer = new QBuffer(m_pdfDocument.get());
    buffer->setData(m_pdf);
    buffer->open(QIODevice::ReadOnly);
    // Without a PDF the view gets an empty document, and m_pdfError keeps the reason for done() to
    // tell.
    if (!m_pdf.isEmpty())
        m_pdfDocument->load(buffer);
    m_pdfView->setDocument(m_pdfDocument.get());
    m_tabs->setCurrentWidget(layout.isHtml() ? static_cast<QWidget *>(m_pdfView) : m_textPages);
}

// The discount is already off the subtotal, so the lines add up without it: a subtotal of 90 after
// a discount of 10, with taxes of 9 and 0, gives a total of 99. The total is that of the projects
// and leaves out the client's earlier balance.
void InvoicePreviewController::showTotals()
{
    const auto amount = [this](const QString &key) { return localizedString(makeDecimalFromNumber(m_filled.info.value(key))); };
    QStringList lines{tr("Subtotal: %1").arg(amount(u"subtotal"_s))};
    // A discount of zero gets no line, while the two tax lines appear even at zero.
    if (!makeDecimalFromNumber(m_filled.info.value(u"totalDiscount"_s)).isZero())
        lines.append(tr("Discount: %1").arg(amount(u"totalDiscount"_s)));
    lines.append(tr("Tax: %1").arg(amount(u"taxes1"_s)));
    lines.append(tr("Tax 2: %1").arg(amount(u"taxes2"_s)));
    lines.append(tr("Total: %1").arg(amount(u"projectsTotal"_s)));
    m_totals->setText(lines.join(u'\n'));
    m_totals->setVisible(!m_hideTotalsInfo);
}

void InvoicePreviewController::setHideTotalsInfo(bool hide)
{
    m_hideTotalsInfo = hide;
    m_totals->setVisible(!hide);
}

void InvoicePreviewController::setHasMultiplePages(bool paged)
{
    m_hasMultiplePages = paged;
    {
        // setChecked() would emit toggled, which is connected to this very method, so a call from
        // code would enter it a second time.
        const QSignalBlocker blocker(m_pagesButton);
        m_pagesButton->setChecked(paged);
    }
    m_textPages->setCurrentWidget(paged ? static_cast<QWidget *>(m_scroll) : m_continuous);
}

int InvoicePreviewController::numberOfPages() const
{
    return m_hasMultiplePages ? m_pages->numberOfPages() : 1;
}

void InvoicePreviewController::doPageLayout()
{
    MarginController &margins = MarginController::sharedInstance();
    // The dialog starts from the document's present set-up, and the user's choice comes back
    // through setPageSetup(), which needs this window to be the delegate.
    margins.setPageSetup(m_filled.layout->pageSetup());
    margins.setDelegate(this);
    // Remembered so that the destructor turns to the shared controller only if this window ever
    // registered with it.
    m_pageSetupAsked = true;
    margins.doPageLayout();
}

// The tags are not replaced again, since new paper changes the layout and not the text; the views
// and the PDF are made anew.
void InvoicePreviewController::setPageSetup(const PageSetup &pageSetup)
{
    m_filled.layout->setPageSetup(pageSetup);
    showDocument();
}

// The engine is given the changed info before it replaces the tags, and the views are rebuilt only
// when that worked.
bool InvoicePreviewController::refill()
{
    m_filled.layout->setOtherInfo(m_filled.info);
    if (!m_filled.layout->replaceTags()) {
        tell(tr("The document could not be filled again: %1").arg(m_filled.layout->errorString()));
        return false;
    }
    showDocument();
    return true;
}

// Runs in a fixed order: the user's edits, the values of the due-date event, the number, the PDF,
// then the commit. Each refusal comes before anything is stored, so false means that nothing was
// saved and the window should stay open.
bool InvoicePreviewController::done()
{
    const bool estimate = m_filled.info.value(u"isEstimate"_s).toBool();
    // Trimmed before it is compared, so spaces typed around an unchanged number do not cause a
    // refill.
    const QString number = m_number->text().trimmed();
    const QDate due = m_dueDate->date();
    // What the user changed is filled into the document first, so it shows what is stored.
    if (number != m_filled.info.value(u"invoiceNumber"_s).toString()
        || (!estimate && due != m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date())) {
        m_filled.info.insert(u"invoiceNumber"_s, number);
        if (!estimate) {
            // The day the user picked, in the user's time zone, at the time of day it had.
            const QDateTime before = m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime();
            // A document due on 14 June at 15:30 and moved to 20 June is then due on 20 June at
            // 15:30.
            m_filled.info.insert(u"invoiceDueDate"_s, QDateTime(due, before.time()));
        }
        if (!refill())
            return false;
    }
    // Checked ahead of the commit, because the event is saved only afterwards, when the invoice
    // could no longer be held back for a missing value.
    if (const std::optional<QStringList> missing = m_alarm->missingAlarmValues(); !estimate && missing && !missing->isEmpty()) {
        UserInterfaceServices::current().beep();
        tell(tr("The due-date event needs: %1.").arg(missing->join(u", "_s)));
        return false;
    }
    // A derived window whose numbers do not come from the service skips this by overriding
    // takesInvoiceNumber(). Otherwise a taken number is replaced and shown, and the method still
    // returns false: if 120 was taken and 123 is next, the user sees 123 and has to click Done
    // once more.
    if (takesInvoiceNumber() && InvoiceCommit::numberTaken(m_filled.info)) {
        const QString taken = m_filled.info.value(u"invoiceNumber"_s).toString();
        if (!InvoiceCommit::refillWithNextNumber(m_filled))
            return false;
        showDocument();
        tell(tr("The number %1 was given to another invoice meanwhile. This invoice now has the number %2; click \"Done\" to save it.")
                 .arg(taken, m_filled.info.value(u"invoiceNumber"_s).toString()));
        return false;
    }
    // commit() would make a PDF itself if it were given none. Stopping here keeps a document from
    // being stored that the user was not shown.
    if (m_pdf.isEmpty()) {
        tell(tr("Nothing was saved: the document's PDF could not be made. %1").arg(m_pdfError));
        return false;
    }
    QString error;
    const std::optional<QString> stored = commitDocument(&error);
    if (!stored) {
        tell(tr("Nothing was saved: %1").arg(error));
        return false;
    }
    // Set as soon as the document is stored, so closeEvent() does not ask about it even if saving
    // the due-date event then fails.
    m_committed = true;
    if (!estimate)
        saveDueDateEvent();
    // There may be no billing window, in which case nothing has to be brought up to date.
    if (BillingWindowController *billing = BillingWindowController::sharedInstance(); billing && m_filled.client)
        billing->setCurrentClients({m_filled.client});
    Q_EMIT committed(*stored);
    return true;
}

void InvoicePreviewController::tell(const QString &text) const
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, windowTitle(), text);
}

void InvoicePreviewController::saveDueDateEvent()
{
    // The alarm view was given its date at opening, and the user may have changed the due date
    // since, so it is set again from the info.
    m_alarm->setDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date());
    std::optional<CalendarItem> event = m_alarm->calEventWithAlarm();
    if (!event)
        return;
    // Taken from the info and not from the number field, because commit() fills the document again
    // under a later number if this one was taken at the last moment.
    event->summary = tr("Invoice %1 due").arg(m_filled.info.value(u"invoiceNumber"_s).toString());
    event->notes = tr("Client is %1").arg(m_filled.info.value(u"clientName"_s).toString());
    QString error;
    // The invoice is already stored here, so a failure is only told and undoes nothing.
    if (!m_calendars.addItem(m_alarm->selectedCalendar(), *event, &error))
        tell(tr("The invoice was saved, but its due-date event could not be: %1").arg(error));
}

// Gives nothing when there is no PDF. The window counts as delivered from the moment the document
// is handed out, whatever becomes of it afterwards. The document comes from the virtual
// archivedInvoiceToCommit(), so a derived window delivers the one it would store.
std::shared_ptr<ArchivedInvoice> InvoicePreviewController::documentToDeliver()
{
    if (m_pdf.isEmpty())
        return nullptr;
    m_delivered = true;
    return archivedInvoiceToCommit();
}

std::shared_ptr<ArchivedInvoice> InvoicePreviewController::archivedInvoiceToCommit() const
{
    return InvoiceCommit::archivedInvoiceToCommit(*m_filled.layout, m_filled.info, m_pdf);
}

// m_filled is passed to be changed: a new number given during the commit reaches the info that
// done() reads afterwards.
std::optional<QString> InvoicePreviewController::commitDocument(QString *error)
{
    return InvoiceCommit::commit(m_filled, error, m_pdf);
}

// Chooses by the same test as printDocument(), so the paper offered in the dialog belongs to what
// is then printed.
bool InvoicePreviewController::printPages(QPrinter &printer)
{
    if (m_webView && m_tabs->currentWidget() == m_webView)
        return printWebPage(printer);
    return m_pdfDocument && DocumentDelivery::printPages(*m_pdfDocument, printer);
}

// Makes the engine's asynchronous printing look like a plain call by running a local event loop
// until it answers. The printer is the caller's and has to last until then, which it does because
// the method does not return earlier.
bool InvoicePreviewController::printWebPage(QPrinter &printer)
{
    QEventLoop loop;
    // Printing waits for the page to load. loadFinished is emitted for a failed load too, so the
    // loop ends either way.
    if (!m_webPage->isLoaded()) {
        connect(m_webPage, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool printed = false;
    // The engine always answers, and prints on the printer until it does.
    connect(m_webView, &QWebEngineView::printFinished, &loop, [&](bool success) {
        printed = success;
        loop.quit();
    });
    m_webView->print(&printer);
    loop.exec();
    return printed;
}

// Away from the web tab the paper is the size of the PDF's first page with no margins, because the
// pages already contain their own.
void InvoicePreviewController::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    // The dialog offers the paper the document is laid out on.
    if (m_webView && m_tabs->currentWidget() == m_webView)
        printer.setPageLayout(WebViewPDF::printLayout(m_filled.layout->pageSetup().pageLayout()));
    else if (m_pdfDocument && m_pdfDocument->pageCount() > 0)
        printer.setPageLayout(QPageLayout(QPageSize(m_pdfDocument->pagePointSize(0), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPrintDialog dialog(&printer, this);
    // A cancelled dialog is no failure: nothing is told and the document does not count as
    // delivered.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (printPages(printer))
        m_delivered = true;
    else
        tell(tr("The document could not be printed."));
}

// Asks only when the document went out but was not stored. After a successful Done m_committed is
// set, so the close that follows it passes without a question.
void InvoicePreviewController::closeEvent(QCloseEvent *event)
{
    if (m_delivered && !m_committed) {
        const int answer = UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Warning, windowTitle(),
            tr("This document was delivered but is not saved in the Juvo database. Save it before closing?"), {tr("Save"), tr("Don't Save"), tr("Cancel")}, 2);
        // The answers count from 0 in the order of the buttons. Cancel (2) keeps the window open,
        // and so does Save (0) when done() refuses, so a failed save does not lose the document;
        // Don't Save (1) closes it unsaved.
        if (answer == 2 || (answer == 0 && !done())) {
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

bool InvoicePreviewController::exportDocument()
{
    const bool html = m_filled.layout->isHtml();
    QString error;
    // The two kinds report failure in different places: the web archive through `error`, the rich
    // text through the engine's errorString(). The message below picks the matching one.
    const QByteArray data = html ? m_webPage->webArchive(&error) : m_filled.layout->RTFData();
    if (data.isEmpty()) {
        tell(tr("The document could not be exported: %1").arg(html ? error : m_filled.layout->errorString()));
        return false;
    }
    const QString name = tr("Invoice %1").arg(m_filled.info.value(u"invoiceNumber"_s).toString());
    if (!FileExport::exportData(this, tr("Export"), QDir(FileExport::desktopFolder()).filePath(name), html ? u"mhtml"_s : u"rtf"_s, data))
        return false;
    // Reached only once the file was written, so an export that did not happen does not make
    // closing ask.
    m_delivered = true;
    return true;
}
