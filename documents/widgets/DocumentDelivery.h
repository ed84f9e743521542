#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class ArchivedInvoice;
class QAction;
class QMenu;
class QPdfDocument;
class QPrinter;
class QWidget;

// The delivery menu every document window shares: the document by mail as a PDF attachment
// or as its text, through the desktop's mail program, and printed. A mail that is not handed
// over beeps and tells why in an alert. While a document's PDF is still being rendered (a
// web archive) the window stays usable, and the mail commands wait: a second click starts
// no second mail. One a window; main thread only.
class DocumentDelivery : public QObject
{
    Q_OBJECT

public:
    // The items' tags.
    enum Tag { PDFAttachment = 0, Text = 1 };

    // What a document window delivers.
    class Target
    {
    public:
        virtual ~Target() = default;
        // The document as the window holds it now, made or brought up to date for this
        // delivery; null while the window has none.
        virtual std::shared_ptr<ArchivedInvoice> documentToDeliver() = 0;
        // Whether the window offers its document's text by mail.
        virtual bool offersText() const { return false; }
        virtual void printDocument() = 0;
    };

    // The target is the caller's and outlives the delivery.
    explicit DocumentDelivery(Target &target, QObject *parent = nullptr);

    // "PDF Attachment Using Mail", "Text Using Mail" where the target offers it, and
    // "Print...", owned by `parent`.
    static QList<QAction *> emailMenuItemsWithTarget(DocumentDelivery &target, QObject *parent);
    // A menu of those items, owned by `parent`.
    static QMenu *emailInvoiceMenuWithTarget(DocumentDelivery &target, QWidget *parent);

    // Prints the document's pages whole, each filling its sheet without margins; false when
    // it has none or the printer cannot be drawn on.
    static bool printPages(QPdfDocument &document, QPrinter &printer);

    // Mails the document in the form of the tag.
    void emailInvoice(int tag);
    // A mail waits for its PDF, or is being handed over.
    bool isMailing() const { return m_mailing; }

Q_SIGNALS:
    // The window shows that a mail waits for its rendering while this is true.
    void mailingChanged(bool mailing);

private:
    void setMailing(bool mailing);
    // Hands the document over; tells the user when it fails.
    void send(const ArchivedInvoice &document, int tag);
    void fail(const QString &reason);

    Target &m_target;
    bool m_mailing = false;
    QList<QPointer<QAction>> m_mailActions;
};
