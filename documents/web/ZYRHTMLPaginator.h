#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>

class QPdfDocument;

// Prints a filled HTML template of marked parts page by page (headers, footer, body
// elements of class "juvo_body"), its tables split between rows with head and foot
// repeated, "[PAGE NO.]" and "[TOTAL PAGES]" filled. The template is laid out once in the
// page host at the page width and measured by our script; HTMLPageFilling decides the
// pages; the pages are printed once, as one document of page-sized sheets.
class ZYRHTMLPaginator : public QObject
{
    Q_OBJECT

public:
    // Posted with the paginator as object and the document under "PDFDocument".
    static const QString DidFinishNotification; // "HTMLPaginationDidFinishCreatingPaginatedPDF"
    static const QString PDFDocumentKey; // "PDFDocument"

    explicit ZYRHTMLPaginator(QObject *parent = nullptr);
    ~ZYRHTMLPaginator() override;

    // In points; 612 x 792 until set.
    QSizeF pageSize() const { return m_pageSize; }
    void setPageSize(QSizeF size) { m_pageSize = size; }

    // Paginates the filled template, whose files lie in folder (none when empty). On
    // success the document is pdfData() and pdfDocument(), the delegate signal is sent and
    // the notification posted; false with *error otherwise, the last document kept.
    bool paginate(const QByteArray &html, const QString &folder, QString *error = nullptr);

    int numberOfPages() const { return m_numberOfPages; }
    QByteArray pdfData() const { return m_pdfData; }
    // Owned by the paginator, replaced by the next pagination.
    QPdfDocument *pdfDocument() const { return m_document.get(); }

Q_SIGNALS:
    void didCreatePDFDocument(QPdfDocument *document);

private:
    QSizeF m_pageSize{612, 792};
    int m_numberOfPages = 0;
    QByteArray m_pdfData;
    // What the document reads; destroyed after it.
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfDocument> m_document;
};
