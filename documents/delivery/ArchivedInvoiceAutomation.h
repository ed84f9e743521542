#pragma once

#include "model/hooks/DocumentProductionHooks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ArchivedInvoice;

// The PDF and the mail of archived invoices, estimates and statements: documents' answer
// to the model's document production hooks. The PDF stored with a document always comes
// first (a reminder's stamped PDF), then one made earlier, then a rendering of its stored
// web archive or its rich text. Mail goes to the desktop's mail program through xdg-email,
// its values given as separate arguments, the attachment in the process's private
// temporary folder. Each call finishes its own mail, so mails waiting for renderings never
// replace one another. Mail never waits for the mail program. Main thread only.
class ArchivedInvoiceAutomation : public DocumentProductionHooks
{
public:
    // Posted with the document as object once its PDF is made.
    static const QString DidFinishGeneratingPDFNotification; // "ArchivedInvoiceDidFinishGeneratingPDF"

    // The document's PDF; empty with *error when it has none and none can be made.
    static QByteArray PDFData(const ArchivedInvoice &invoice, QString *error = nullptr);
    // Makes the PDF, keeps it as the document's cached PDF and posts the notification, then
    // runs `done` (with the reason when no PDF could be made). A web archive not rendered
    // yet renders in a page of its own and finishes later from the event loop; anything
    // else finishes before this returns.
    static void triggerPDFGeneration(const std::shared_ptr<ArchivedInvoice> &invoice, std::function<void(const QString &error)> done = {});

    // The user's "emailInvoiceSubject" ("Invoice" when absent), a blank and the number.
    static QString subject(const ArchivedInvoice &invoice);

    // A new file of the private temporary folder holding the PDF, named after the due date
    // and the client's name; empty with *error.
    static QString PDFFile(const ArchivedInvoice &invoice, QString *error = nullptr);
    // The document as a file of the private temporary folder named by its identifier: its
    // web archive when it has one, else its PDF.
    static QString sourceURL(const ArchivedInvoice &invoice, QString *error = nullptr);

    static bool emailAsPDFAttachment(const ArchivedInvoice &invoice, QString *error = nullptr);
    static bool emailAsText(const ArchivedInvoice &invoice, QString *error = nullptr);

    // What xdg-email is given: the recipient only when it is a plain address (xdg-email
    // passes it on inside a mail program's own syntax), the body and the attachment when
    // there are such.
    static QStringList mailArguments(const QString &address, const QString &subject, const QString &body, const QString &attachment);
    // Starts xdg-email and answers at once: a mail program that stays in the foreground has
    // taken the compose request, and nothing waits for it. False with *error when xdg-email
    // cannot start; when it ends in failure later, `failed` hears why from the event loop
    // (by default the user, with a beep and an alert).
    static bool runMail(const QStringList &arguments, QString *error, std::function<void(const QString &reason)> failed = {});
    // The client part of an attachment's name: letters, digits, blanks and "-_.", no leading
    // dot or blank.
    static QString fileNamePart(const QString &name);

    bool emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const override;
};
