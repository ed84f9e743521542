#include "panes/billing/BillingPreviewView.h"

#include "foundation/numbers/CurrencyText.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

BillingPreviewView::HeaderColour BillingPreviewView::headerColourFor(const AccountActivity *activity)
{
    const auto *document = dynamic_cast<const ArchivedInvoice *>(activity);
    if (!document)
        return HeaderColour::Gray;
    if (document->isEstimate() || document->isStatement())
        return HeaderColour::Blue;
    // Canceled is gray whether the document is rich text or a web archive.
    switch (document->status()) {
    case AccountActivity::Canceled:
        return HeaderColour::Gray;
    case AccountActivity::Paid:
        return HeaderColour::Blue;
    default:
        return HeaderColour::Orange;
    }
}

QColor BillingPreviewView::colour(HeaderColour colour)
{
    switch (colour) {
    case HeaderColour::Blue:
        return QColor(0x4a, 0x7e, 0xc9);
    case HeaderColour::Orange:
        return QColor(0xe3, 0x8b, 0x2c);
    case HeaderColour::Gray:
        break;
    }
    return QColor(0x8a, 0x8a, 0x8f);
}

QByteArray BillingPreviewView::paymentPDF(const JUVPayment &payment, const std::function<QString(const QString &)> &documentName)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(54, 54, 54, 54), QPageLayout::Point);
    writer.setTitle(tr("Payment"));
    writer.setCreator(u"Juvo"_s);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    const int unit = writer.resolution() / 72;
    QFont title = painter.font();
    title.setPointSize(20);
    title.setBold(true);
    QFont body = painter.font();
    body.setPointSize(11);

    const QLocale locale;
    const Decimal received = -payment.amount().value_or(Decimal::fromInt(0));
    int y = 0;
    const auto line = [&](const QFont &font, const QString &text, int gap) {
        painter.setFont(font);
        const QRect bounds = painter.boundingRect(QRect(0, y, page.width(), page.height() - y), Qt::TextWordWrap, text);
        painter.drawText(bounds, Qt::TextWordWrap, text);
        y = bounds.bottom() + gap * unit;
    };
    line(title, tr("Payment"), 18);
    line(body, tr("Amount received: %1").arg(localizedString(received)), 6);
    const QString client = payment.clientName().trimmed();
    if (!client.isEmpty())
        line(body, tr("From: %1").arg(client), 6);
    if (payment.dateReceived().isValid())
        line(body, tr("Received: %1").arg(locale.toString(payment.dateReceived().date(), QLocale::LongFormat)), 6);
    if (!payment.notes().trimmed().isEmpty())
        line(body, tr("Notes: %1").arg(payment.notes()), 6);
    if (!payment.paymentAllocations().isEmpty()) {
        y += 12 * unit;
        QFont heading = body;
        heading.setBold(true);
        line(heading, tr("Applied to"), 6);
        for (const PaymentAllocationPtr &allocation : payment.paymentAllocations()) {
            const QString name = documentName(allocation->invoiceIdentifier());
            line(body,
                 tr("%1    %2")
                     .arg(name.isEmpty() ? tr("A document no longer listed") : name, localizedString(-allocation->amount().value_or(Decimal::fromInt(0)))),
                 4);
        }
    }
    painter.end();
    return pdf;
}

BillingPreviewView::BillingPreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"billingPreview"_s);
    m_header = new QWidget;
    m_header->setObjectName(u"pdfHeaderView"_s);
    m_header->setAutoFillBackground(true);
    m_title = new QLabel;
    m_title->setObjectName(u"pdfHeaderTitle"_s);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    headerLayout->addWidget(m_title);

    m_message = new QLabel;
    m_message->setObjectName(u"previewMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_stack = new QStackedWidget;
    m_stack->addWidget(m_message);
    replacePDFView();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_stack, 1);
    setHeader(QString(), HeaderColour::Gray);
    showMessage(tr("No Selection"));
}

BillingPreviewView::~BillingPreviewView()
{
    // The view draws pages on a thread of its own: it goes before the document it draws.
    delete m_pdfView;
    delete m_document;
}

void BillingPreviewView::replacePDFView()
{
    // A view's renderer takes a page asked for again while one of that number and size is
    // queued as the same request, whatever document it was asked of, and drops a request
    // that meets no open document unanswered. Asked across a change of document, the page
    // showed the document before or stayed blank for good. A view of its own for each
    // document starts with none queued.
    auto *document = new QPdfDocument(this);
    auto *view = new QPdfView;
    view->setObjectName(u"pdfView"_s);
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_stack->insertWidget(0, view);
    if (m_pdfView) {
        // Laid out as the view before, so that its first frame shows the page.
        view->setGeometry(m_pdfView->geometry());
        if (m_stack->currentWidget() == m_pdfView)
            m_stack->setCurrentWidget(view);
        // Its renderer's thread ends with it, before its document goes.
        delete m_pdfView;
        delete m_document;
    }
    m_pdfView = view;
    m_document = document;
}

void BillingPreviewView::setHeader(const QString &text, HeaderColour colour)
{
    m_colour = colour;
    m_title->setText(text);
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::Window, BillingPreviewView::colour(colour));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_header->setPalette(palette);
    m_title->setPalette(palette);
}

QString BillingPreviewView::headerText() const
{
    return m_title->text();
}

bool BillingPreviewView::showPDF(const QByteArray &pdf, const QString &messageOnFailure)
{
    replacePDFView();
    m_pdf = pdf;
    // Read by the document for as long as it lives.
    auto *buffer = new QBuffer(m_document);
    buffer->setData(m_pdf);
    buffer->open(QIODevice::ReadOnly);
    m_document->load(buffer);
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() < 1) {
        showMessage(messageOnFailure);
        return false;
    }
    m_stack->setCurrentWidget(m_pdfView);
    return true;
}

void BillingPreviewView::showMessage(const QString &message)
{
    replacePDFView();
    m_pdf.clear();
    m_message->setText(message);
    m_stack->setCurrentWidget(m_message);
}

QString BillingPreviewView::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}
