#pragma once

#include <QByteArray>
#include <QColor>
#include <QWidget>

#include <functional>

class AccountActivity;
class JUVPayment;
class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedWidget;

// The right-hand side of the billing pane: a header whose colour tells the selected
// activity's state over its PDF (documents, and payments drawn as one), or a message
// where there is nothing to show.
class BillingPreviewView : public QWidget
{
    Q_OBJECT

public:
    // Gray: a payment, nothing selected, a canceled document. Blue: an estimate, a
    // statement, a paid document. Orange: an open document.
    enum class HeaderColour { Gray, Blue, Orange };
    static HeaderColour headerColourFor(const AccountActivity *activity);
    static QColor colour(HeaderColour colour);

    // The payment as one page of PDF: its amount, client, date, notes and the documents
    // it pays, named by `documentName` from their identifiers.
    static QByteArray paymentPDF(const JUVPayment &payment, const std::function<QString(const QString &identifier)> &documentName);

    explicit BillingPreviewView(QWidget *parent = nullptr);
    ~BillingPreviewView() override;

    void setHeader(const QString &text, HeaderColour colour);
    HeaderColour headerColour() const { return m_colour; }
    QString headerText() const;
    // Shows the PDF; false (showing the message instead) when it cannot be read.
    bool showPDF(const QByteArray &pdf, const QString &messageOnFailure);
    void showMessage(const QString &message);
    // The PDF shown; empty while a message is.
    QByteArray pdfData() const { return m_pdf; }
    QString message() const;
    QPdfDocument *document() const { return m_document; }
    // A new view for each PDF shown.
    QPdfView *pdfView() const { return m_pdfView; }

private:
    // The view and the document it shows, in place of those before.
    void replacePDFView();

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPdfView *m_pdfView = nullptr;
    QPdfDocument *m_document = nullptr;
    QLabel *m_message = nullptr;
    QByteArray m_pdf;
    HeaderColour m_colour = HeaderColour::Gray;
};
