#pragma once

#include "documents/widgets/DocumentDelivery.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/MarginController.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

class CalAlarmController;
class CalendarStore;
class QDateEdit;
class QPrinter;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QWebEngineView;
class MultiplePageView;
class ScalingScrollView;
class WebDocumentPage;
class ZYRPDFView;

// One window a filled invoice or estimate: its text as pages or continuously (a rich-text
// template) or its web page (an HTML template), its PDF as it will be stored, the number
// and due date to edit, the totals, the delivery menu, the page set-up, the due-date event,
// and Done, which commits it. A refused commit is told and the window stays open; closing
// it any other way commits nothing, after asking when the document was already delivered.
class InvoicePreviewController
    : public QWidget
    , public DocumentDelivery::Target
    , private MarginController::Delegate
{
    Q_OBJECT

public:
    // The calendar store is the caller's and outlives the window.
    InvoicePreviewController(FilledInvoice filled, CalendarStore &calendars, QWidget *parent = nullptr);
    ~InvoicePreviewController() override;

    const QVariantMap &invoiceInfo() const { return m_filled.info; }
    // The document's PDF as shown; empty, with pdfError(), when none could be made.
    QByteArray PDFData() const { return m_pdf; }
    QString pdfError() const { return m_pdfError; }

    QTabWidget *tabs() const { return m_tabs; }
    // The tabs' widgets, named "RTFInvoicePreviewTab", "HTMLInvoicePreviewTab" and
    // "PDFInvoicePreviewTab"; a document shows its text in one of the first two.
    QStackedWidget *richTextTab() const { return m_textPages; }
    QWebEngineView *webView() const { return m_webView; }
    ZYRPDFView *pdfView() const { return m_pdfView; }
    MultiplePageView *pageView() const { return m_pages; }
    ScalingScrollView *scrollView() const { return m_scroll; }
    QTextEdit *continuousView() const { return m_continuous; }
    QToolButton *pagesButton() const { return m_pagesButton; }
    QLabel *totalsView() const { return m_totals; }
    QLineEdit *numberField() const { return m_number; }
    QDateEdit *dueDateField() const { return m_dueDate; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *exportButton() const { return m_export; }
    CalAlarmController *alarmView() const { return m_alarm; }
    DocumentDelivery &delivery() { return *m_delivery; }
    // Whether the document was mailed, printed or exported since the window opened.
    bool delivered() const { return m_delivered; }

    // The rich text as pages (the page view) or as one column as wide as the window; page
    // mode at first. The PDF and the printed pages keep the pages either way.
    bool hasMultiplePages() const { return m_hasMultiplePages; }
    void setHasMultiplePages(bool paged);
    // 1 in continuous mode, else the pages of the page view.
    int numberOfPages() const;

    // The subtotal, discount, taxes and total beside the fields; shown until hidden.
    bool hideTotalsInfo() const { return m_hideTotalsInfo; }
    void setHideTotalsInfo(bool hide);

    // The window the page set-up dialog runs on: the preview's own.
    QWidget *window() const override { return const_cast<InvoicePreviewController *>(this); }
    // The document's paper, orientation and margins in the desktop's page set-up dialog;
    // on OK the document is laid out and printed into its PDF anew, and stored so.
    void doPageLayout();

    // The document as it would be stored now; delivery marks the window delivered.
    std::shared_ptr<ArchivedInvoice> documentToDeliver() override;
    // The selected tab's document through the print dialog, which offers the document's
    // paper: a web page's with margins of 48 points, as its PDF is printed.
    void printDocument() override;
    // Writes the document to a file the user picks: a rich-text document as RTF, an HTML
    // document as its web page's archive (MHTML). False when nothing was written (a
    // failure is told).
    bool exportDocument();
    // The selected tab's document on the printer: the web page on the printer's paper and
    // margins on the HTML tab, else the PDF's pages at no margins of their own, as they are
    // laid out.
    bool printPages(QPrinter &printer);

    // Commits the document, taking the number and due date from their fields: true once
    // it is stored. A number taken meanwhile is filled again and shown first, and nothing
    // is stored until Done is clicked again.
    bool done();

Q_SIGNALS:
    void committed(const QString &documentIdentifier);

protected:
    void closeEvent(QCloseEvent *event) override;
    const FilledInvoice &filled() const { return m_filled; }
    // The document to store, with the PDF as shown.
    virtual std::shared_ptr<ArchivedInvoice> archivedInvoiceToCommit() const;
    // Stores the document: its identifier, or nothing with the reason.
    virtual std::optional<QString> commitDocument(QString *error);
    // Whether the document's number is one the service hands out, filled again when taken.
    virtual bool takesInvoiceNumber() const { return true; }

private:
    void setPageSetup(const PageSetup &pageSetup) override;
    bool printWebPage(QPrinter &printer);
    void showTotals();
    // Saves the due-date event once the commit was accepted; a failure is told.
    void saveDueDateEvent();
    // Fills again with the info and shows the new document; false, told, when it fails.
    bool refill();
    void showDocument();
    void tell(const QString &text) const;

    FilledInvoice m_filled;
    QByteArray m_pdf;
    QString m_pdfError;
    QLabel *m_heading;
    QLineEdit *m_number;
    QDateEdit *m_dueDate;
    QLabel *m_totals;
    QTabWidget *m_tabs;
    QStackedWidget *m_textPages;
    ScalingScrollView *m_scroll;
    MultiplePageView *m_pages;
    QTextEdit *m_continuous;
    QToolButton *m_pagesButton;
    QWebEngineView *m_webView = nullptr;
    WebDocumentPage *m_webPage = nullptr;
    ZYRPDFView *m_pdfView;
    std::unique_ptr<QPdfDocument> m_pdfDocument;
    QPushButton *m_done;
    QPushButton *m_export;
    CalendarStore &m_calendars;
    CalAlarmController *m_alarm;
    DocumentDelivery *m_delivery;
    bool m_delivered = false;
    bool m_committed = false;
    bool m_hasMultiplePages = true;
    bool m_hideTotalsInfo = false;
    bool m_pageSetupAsked = false;
};
