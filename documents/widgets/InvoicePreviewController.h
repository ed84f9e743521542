#pragma once

#include "documents/widgets/InvoiceFill.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPushButton;
class QTabWidget;
class QTextEdit;
class ZYRPDFView;

// One window a filled invoice or estimate: its text, its PDF as it will be stored, the
// number and due date to edit, and Done, which commits it. A refused commit is told and
// the window stays open; closing it any other way commits nothing.
class InvoicePreviewController : public QWidget
{
    Q_OBJECT

public:
    explicit InvoicePreviewController(FilledInvoice filled, QWidget *parent = nullptr);
    ~InvoicePreviewController() override;

    const QVariantMap &invoiceInfo() const { return m_filled.info; }
    // The document's PDF as shown; empty, with pdfError(), when none could be made.
    QByteArray PDFData() const { return m_pdf; }
    QString pdfError() const { return m_pdfError; }

    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *numberField() const { return m_number; }
    QDateEdit *dueDateField() const { return m_dueDate; }
    QPushButton *doneButton() const { return m_done; }

    // Commits the document, taking the number and due date from their fields: true once
    // it is stored. A number taken meanwhile is filled again and shown first, and nothing
    // is stored until Done is clicked again.
    bool done();

Q_SIGNALS:
    void committed(const QString &documentIdentifier);

private:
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
    QTextEdit *m_text;
    ZYRPDFView *m_pdfView;
    std::unique_ptr<QPdfDocument> m_pdfDocument;
    QPushButton *m_done;
};
