#include "documents/widgets/InvoicePreviewController.h"

#include "controls/windows/ScreenFit.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/InvoiceCommit.h"
#include "documents/widgets/MultiplePageView.h"
#include "documents/widgets/ScalingScrollView.h"
#include "documents/widgets/ZYRPDFView.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/accounts/ArchivedInvoice.h"
#include "panes/FileExport.h"
#include "panes/billing/BillingWindowController.h"
#include "transfer/clients/ClientSpec.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

InvoicePreviewController::InvoicePreviewController(FilledInvoice filled, CalendarStore &calendars, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_filled(std::move(filled))
    , m_heading(new QLabel(this))
    , m_number(new QLineEdit(this))
    , m_dueDate(new QDateEdit(this))
    , m_tabs(new QTabWidget(this))
    , m_scroll(new ScalingScrollView(this))
    , m_pages(new MultiplePageView)
    , m_pdfView(new ZYRPDFView(this))
    , m_done(new QPushButton(tr("Done"), this))
    , m_export(new QPushButton(tr("Export..."), this))
    , m_calendars(calendars)
    , m_alarm(new CalAlarmController(calendars, this))
    , m_delivery(new DocumentDelivery(*this, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_filled.info.value(u"title"_s).toString());
    m_heading->setWordWrap(true);
    m_heading->setText(m_filled.info.value(u"headingInfo"_s).toString());
    m_number->setObjectName(u"invoiceNumber"_s);
    m_dueDate->setObjectName(u"invoiceDueDate"_s);
    m_dueDate->setCalendarPopup(true);
    m_dueDate->setDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date());
    const bool estimate = m_filled.info.value(u"isEstimate"_s).toBool();

    auto *fields = new QFormLayout;
    fields->addRow(tr("Number:"), m_number);
    fields->addRow(tr("Due date:"), m_dueDate);
    // An estimate is not due.
    fields->setRowVisible(m_dueDate, !estimate);

    m_scroll->setWidget(m_pages);
    connect(m_scroll, &ScalingScrollView::scaleFactorChanged, m_pages, &MultiplePageView::setScale);
    m_scroll->restoreScaleFactor();
    m_pages->setScale(m_scroll->scaleFactor());
    // An HTML document has no pages of rich text: its PDF shows its pages.
    if (!m_filled.layout->isHtml())
        m_tabs->addTab(m_scroll, tr("Document"));
    else
        m_scroll->hide();
    m_tabs->addTab(m_pdfView, tr("PDF"));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    // The due-date event starts from the document's due date and its projects' calendar.
    m_alarm->setDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date());
    m_alarm->setAlarmTriggerDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime());
    if (const QString calendar = m_filled.info.value(u"selectedCalendar"_s).toString(); !calendar.isEmpty())
        m_alarm->setSelectedCalendar(calendar);
    m_alarm->setVisible(!estimate);

    auto *deliver = new QToolButton(this);
    deliver->setText(tr("Delivery Options"));
    deliver->setPopupMode(QToolButton::InstantPopup);
    deliver->setMenu(DocumentDelivery::emailInvoiceMenuWithTarget(*m_delivery, deliver));

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(deliver, QDialogButtonBox::ActionRole);
    buttons->addButton(m_export, QDialogButtonBox::ActionRole);
    m_export->setEnabled(!m_filled.layout->isHtml());
    connect(m_export, &QPushButton::clicked, this, [this] { exportDocument(); });
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(m_done, QDialogButtonBox::AcceptRole);
    m_done->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (done())
            close();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addLayout(fields);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_alarm);
    layout->addWidget(buttons);
    resize(ScreenFit::sizeWithinScreen(*this, QSize(720, 860)));
    showDocument();
}

InvoicePreviewController::~InvoicePreviewController()
{
    m_pdfView->setDocument(nullptr);
}

void InvoicePreviewController::showDocument()
{
    JUVDataLayout &layout = *m_filled.layout;
    m_number->setText(m_filled.info.value(u"invoiceNumber"_s).toString());
    if (!layout.isHtml()) {
        m_pages->setPrintInfo(layout.pageSetup());
        m_pages->setPages(layout.printedPages());
    }
    m_pdfError.clear();
    m_pdf = layout.isHtml() ? layout.PDFDataFromWebView(&m_pdfError) : layout.PDFData();
    if (m_pdf.isEmpty() && m_pdfError.isEmpty())
        m_pdfError = layout.errorString();
    m_pdfView->setDocument(nullptr);
    m_pdfDocument = std::make_unique<QPdfDocument>();
    auto *buffer = new QBuffer(m_pdfDocument.get());
    buffer->setData(m_pdf);
    buffer->open(QIODevice::ReadOnly);
    if (!m_pdf.isEmpty())
        m_pdfDocument->load(buffer);
    m_pdfView->setDocument(m_pdfDocument.get());
    m_tabs->setCurrentWidget(layout.isHtml() ? static_cast<QWidget *>(m_pdfView) : m_scroll);
}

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

bool InvoicePreviewController::done()
{
    const bool estimate = m_filled.info.value(u"isEstimate"_s).toBool();
    const QString number = m_number->text().trimmed();
    const QDate due = m_dueDate->date();
    // What the user changed is filled into the document first, so it shows what is stored.
    if (number != m_filled.info.value(u"invoiceNumber"_s).toString()
        || (!estimate && due != m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date())) {
        m_filled.info.insert(u"invoiceNumber"_s, number);
        if (!estimate) {
            // The day the user picked, in the user's time zone, at the time of day it had.
            const QDateTime before = m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime();
            m_filled.info.insert(u"invoiceDueDate"_s, QDateTime(due, before.time()));
        }
        if (!refill())
            return false;
    }
    if (const std::optional<QStringList> missing = m_alarm->missingAlarmValues(); !estimate && missing && !missing->isEmpty()) {
        UserInterfaceServices::current().beep();
        tell(tr("The due-date event needs: %1.").arg(missing->join(u", "_s)));
        return false;
    }
    if (takesInvoiceNumber() && InvoiceCommit::numberTaken(m_filled.info)) {
        const QString taken = m_filled.info.value(u"invoiceNumber"_s).toString();
        if (!InvoiceCommit::refillWithNextNumber(m_filled))
            return false;
        showDocument();
        tell(tr("The number %1 was given to another invoice meanwhile. This invoice now has the number %2; click \"Done\" to save it.")
                 .arg(taken, m_filled.info.value(u"invoiceNumber"_s).toString()));
        return false;
    }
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
    m_committed = true;
    if (!estimate)
        saveDueDateEvent();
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
    m_alarm->setDate(m_filled.info.value(u"invoiceDueDate"_s).toDateTime().toLocalTime().date());
    std::optional<CalendarItem> event = m_alarm->calEventWithAlarm();
    if (!event)
        return;
    event->summary = tr("Invoice %1 due").arg(m_filled.info.value(u"invoiceNumber"_s).toString());
    event->notes = tr("Client is %1").arg(m_filled.info.value(u"clientName"_s).toString());
    QString error;
    if (!m_calendars.addItem(m_alarm->selectedCalendar(), *event, &error))
        tell(tr("The invoice was saved, but its due-date event could not be: %1").arg(error));
}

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

std::optional<QString> InvoicePreviewController::commitDocument(QString *error)
{
    return InvoiceCommit::commit(m_filled, error);
}

bool InvoicePreviewController::printPages(QPrinter &printer) const
{
    return m_pdfDocument && DocumentDelivery::printPages(*m_pdfDocument, printer);
}

void InvoicePreviewController::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (printPages(printer))
        m_delivered = true;
    else
        tell(tr("The document could not be printed."));
}

void InvoicePreviewController::closeEvent(QCloseEvent *event)
{
    if (m_delivered && !m_committed) {
        const int answer = UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Warning, windowTitle(),
            tr("This document was delivered but is not saved in the Juvo database. Save it before closing?"), {tr("Save"), tr("Don't Save"), tr("Cancel")}, 2);
        if (answer == 2 || (answer == 0 && !done())) {
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

bool InvoicePreviewController::exportDocument()
{
    if (m_filled.layout->isHtml())
        return false;
    const QByteArray rtf = m_filled.layout->RTFData();
    if (rtf.isEmpty()) {
        tell(tr("The document could not be exported: %1").arg(m_filled.layout->errorString()));
        return false;
    }
    const QString name = tr("Invoice %1").arg(m_filled.info.value(u"invoiceNumber"_s).toString());
    if (!FileExport::exportData(this, tr("Export"), QDir(FileExport::desktopFolder()).filePath(name), u"rtf"_s, rtf))
        return false;
    m_delivered = true;
    return true;
}
