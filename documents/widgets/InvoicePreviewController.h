#pragma once

#include "documents/widgets/DocumentDelivery.h"
#include "documents/widgets/InvoiceFill.h"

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
class QTabWidget;
class MultiplePageView;
class ScalingScrollView;
class ZYRPDFView;

// One window a filled invoice or estimate: its text, its PDF as it will be stored, the
// number and due date to edit, the delivery menu, the due-date event, and Done, which
// commits it. A refused commit is told and the window stays open; closing it any other
// way commits nothing, after asking when the document was already delivered.
class InvoicePreviewController
    : public QWidget
    , public DocumentDelivery::Target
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
    MultiplePageView *pageView() const { return m_pages; }
    ScalingScrollView *scrollView() const { return m_scroll; }
    QLineEdit *numberField() const { return m_number; }
    QDateEdit *dueDateField() const { return m_dueDate; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *exportButton() const { return m_export; }
    CalAlarmController *alarmView() const { return m_alarm; }
    DocumentDelivery &delivery() { return *m_delivery; }
    // Whether the document was mailed or printed since the window opened.
    bool delivered() const { return m_delivered; }

    // The document as it would be stored now; delivery marks the window delivered.
    std::shared_ptr<ArchivedInvoice> documentToDeliver() override;
    // The pages shown, through the print dialog.
    void printDocument() override;
    // Writes the document's rich text to a file the user picks; false when nothing was
    // written (a failure is told). An HTML document offers no rich text.
    bool exportDocument();
    // The pages shown on the printer, at no margins of their own: the PDF is already laid out.
    bool printPages(QPrinter &printer) const;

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
    QTabWidget *m_tabs;
    ScalingScrollView *m_scroll;
    MultiplePageView *m_pages;
    ZYRPDFView *m_pdfView;
    std::unique_ptr<QPdfDocument> m_pdfDocument;
    QPushButton *m_done;
    QPushButton *m_export;
    CalendarStore &m_calendars;
    CalAlarmController *m_alarm;
    DocumentDelivery *m_delivery;
    bool m_delivered = false;
    bool m_committed = false;
};
