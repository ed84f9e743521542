/*
 * Turns a stored invoice into a PDF, a file or a mail handed to xdg-email. PDF bytes come from the
 * invoice's stored or cached data if present and are otherwise rendered from its web archive or
 * RTF. The mail functions write what they attach to the private temporary folder, build an
 * argument list and start the program without waiting for it to end. Failures are logged and
 * passed back through an optional error string; those after the program has started go to a
 * callback.
 */
#include "documents/delivery/ArchivedInvoiceAutomation.h"

#include "documents/Logging.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebViewPDF.h"
#include "foundation/contacts/ContactCard.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "transfer/clients/ClientSpec.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// Posted with the invoice as its object once the PDF is in the invoice's cache, so an observer can
// read it from there.
const QString ArchivedInvoiceAutomation::DidFinishGeneratingPDFNotification = u"ArchivedInvoiceDidFinishGeneratingPDF"_s;

namespace {

// Returns false so that a caller can report and leave in one statement; error may be null.
bool failDelivery(QString *error, const QString &text)
{
    qCWarning(lcDocuments).noquote() << text;
    if (error)
        *error = text;
    return false;
}

// The reason is the user's to read; the log line says what was missing.
void failedPDF(QString *error, const QString &reason)
{
    qCWarning(lcDocuments).noquote() << "data for pdf is nil:" << reason;
    if (error)
        *error = reason;
}

// A new file of its own folder inside the private temporary folder, for the mail program
// to read while this process runs.
QString writeTemporary(const QString &name, const QByteArray &data, QString *error)
{
    QTemporaryDir folder(PathSafety::privateTemporaryFolder() + u"/mail-XXXXXX"_s);
    // The folder must outlive this function, because the mail program opens the file later.
    folder.setAutoRemove(false);
    const std::optional<QString> path = PathSafety::childPath(folder.path(), name);
    QSaveFile file(path.value_or(QString()));
    // The checks run in order, so the file is not opened without a valid folder and path.
    // QSaveFile puts the file in place only on commit, so a failed write leaves no partial file
    // under that name.
    if (!folder.isValid() || !path || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() || !file.commit()) {
        failDelivery(error, u"The document's file could not be written."_s);
        return {};
    }
    return *path;
}

// Missing and unreadable RTF both give an empty string, which mailArguments turns into a mail
// without a body.
QString plainText(const QByteArray &rtf)
{
    JUVDataLayout layout;
    return rtf.isEmpty() || !layout.setRTFData(rtf) ? QString() : layout.string();
}

} // namespace

// Does not keep what it renders, so repeated calls render again until triggerPDFGeneration has
// filled the cache. An empty result means failure.
QByteArray ArchivedInvoiceAutomation::PDFData(const ArchivedInvoice &invoice, QString *error)
{
    if (!invoice.persistentPDFData().isEmpty())
        return invoice.persistentPDFData();
    if (!invoice.cachedPDFData().isEmpty())
        return invoice.cachedPDFData();
    QString failure;
    QByteArray pdf;
    if (invoice.isWebarchive()) {
        pdf = WebViewPDF::PDFDataFromWebArchive(invoice.webArchiveData(), invoice.printInfo().pageLayout(), &failure);
    } else if (!invoice.invoiceData().isEmpty()) {
        JUVDataLayout layout;
        layout.setPageSetup(invoice.printInfo());
        if (layout.setRTFData(invoice.invoiceData()))
            pdf = layout.PDFData();
        else
            failure = layout.errorString();
    } else {
        failure = u"The document holds nothing to make a PDF of."_s;
    }
    if (pdf.isEmpty())
        failedPDF(error, failure);
    return pdf;
}

// Only a web archive with no PDF at hand is rendered later; in the other cases done is called
// before this returns. It gets an empty string on success and may itself be empty.
void ArchivedInvoiceAutomation::triggerPDFGeneration(const std::shared_ptr<ArchivedInvoice> &invoice, std::function<void(const QString &error)> done)
{
    // Holding the shared pointer keeps the invoice alive until a later rendering ends.
    const auto finish = [invoice, done = std::move(done)](const QByteArray &pdf, const QString &error) {
        if (!pdf.isEmpty()) {
            // Cached before the notification is posted, since observers may ask for the PDF at
            // once.
            invoice->setCachedPDFData(pdf);
            NotificationCenter::defaultCenter().post(DidFinishGeneratingPDFNotification, invoice.get());
        }
        if (done)
            done(pdf.isEmpty() ? error : QString());
    };
    if (invoice->isWebarchive() && invoice->persistentPDFData().isEmpty() && invoice->cachedPDFData().isEmpty()) {
        WebViewPDF::PDFFromWebArchiveLater(invoice->webArchiveData(), invoice->printInfo().pageLayout(), [finish](const QByteArray &pdf, const QString &error) {
            QString reason;
            if (pdf.isEmpty())
                failedPDF(&reason, error);
            finish(pdf, reason);
        });
        return;
    }
    QString error;
    const QByteArray pdf = PDFData(*invoice, &error);
    finish(pdf, error);
}

QString ArchivedInvoiceAutomation::subject(const ArchivedInvoice &invoice)
{
    QString word = Defaults::standard().stringForKey(u"emailInvoiceSubject"_s);
    // Only a null string brings in the default word; an empty one that is not null is kept.
    if (word.isNull())
        word = u"Invoice"_s;
    return word + u' ' + invoice.invoiceNumber();
}

// Drops separators and other punctuation, then leading dots and blanks, so the part cannot climb
// folders or make a hidden file: "../A/B: Shop" becomes "AB Shop". The result may be empty.
QString ArchivedInvoiceAutomation::fileNamePart(const QString &name)
{
    QString part;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
            part += c;
    }
    while (part.startsWith(u'.') || part.startsWith(u' '))
        part.remove(0, 1);
    return part.left(80).trimmed();
}

QString ArchivedInvoiceAutomation::PDFFile(const ArchivedInvoice &invoice, QString *error)
{
    const QByteArray pdf = PDFData(invoice, error);
    if (pdf.isEmpty())
        return {};
    const QDateTime due = invoice.dueDate().isValid() ? invoice.dueDate() : QDateTime::currentDateTime();
    // Dots replace the colons of the time, and an invoice without a due date is named by the
    // current time.
    QString name = due.toLocalTime().toString(u"yyyy-MM-dd HH.mm.ss"_s);
    if (const std::optional<ContactCard> card = ClientSpec::addressBookRecordForClientWithId(invoice.clientIdentifier())) {
        const QString client = fileNamePart(QString(card->firstName + u' ' + card->lastName));
        if (!client.isEmpty())
            name += u' ' + client;
    }
    return writeTemporary(name + u".pdf"_s, pdf, error);
}

// Returns a file path. The name comes from the invoice's identifier, so a repeated call replaces
// the earlier file instead of adding another.
QString ArchivedInvoiceAutomation::sourceURL(const ArchivedInvoice &invoice, QString *error)
{
    const bool archive = invoice.isWebarchive();
    const QByteArray data = archive ? invoice.webArchiveData() : PDFData(invoice, error);
    const std::optional<QString> path
        = PathSafety::identifierPath(PathSafety::privateTemporaryFolder(), invoice.uniqueIdentifier(), archive ? u"mhtml"_s : u"pdf"_s);
    if (data.isEmpty() || !path) {
        // An empty PDF has already been reported by PDFData.
        if (!path)
            failDelivery(error, u"The document has no identifier to name its file by."_s);
        return {};
    }
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() || !file.commit()) {
        failDelivery(error, u"The document's file could not be written."_s);
        return {};
    }
    return *path;
}

// An address that does not match the pattern is left out and the mail opens without a recipient.
// Options and values are separate list entries, so blanks and quotes need no escaping.
QStringList ArchivedInvoiceAutomation::mailArguments(const QString &address, const QString &subject, const QString &body, const QString &attachment)
{
    // Nothing a mail program could read as more than one address.
    static const QRegularExpression plainAddress(u"^[A-Za-z0-9][A-Za-z0-9._+-]*@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"_s);
    QStringList arguments{u"--utf8"_s};
    if (plainAddress.match(address).hasMatch())
        arguments << u"--to"_s << address;
    if (!subject.trimmed().isEmpty())
        arguments << u"--subject"_s << subject;
    if (!body.isEmpty())
        arguments << u"--body"_s << body;
    if (!attachment.isEmpty())
        arguments << u"--attach"_s << attachment;
    return arguments;
}

// True means only that the program started. A failed start is returned through error, while a bad
// exit later reaches the failed callback, which by default beeps and shows an alert.
bool ArchivedInvoiceAutomation::runMail(const QStringList &arguments, QString *error, std::function<void(const QString &reason)> failed)
{
    // Owned by the application, so that one still running at quit is ended with it; each
    // frees itself once it has ended.
    auto *mail = new QProcess(QCoreApplication::instance());
    mail->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!failed) {
        failed = [](const QString &reason) {
            UserInterfaceServices::current().beep();
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, u"Error"_s, reason);
        };
    }
    // Connected before the start, so even a very quick exit is noticed.
    QObject::connect(mail, &QProcess::finished, mail, [mail, failed = std::move(failed)](int exitCode, QProcess::ExitStatus status) {
        mail->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0) {
            QString reason;
            failDelivery(&reason, u"The mail program failed (xdg-email ended with %1)."_s.arg(exitCode));
            failed(reason);
        }
    });
    mail->start(u"xdg-email"_s, arguments);
    if (!mail->waitForStarted()) {
        // finished is not emitted for a process that never started, so it is deleted here, after
        // its error text has been read.
        const QString reason = mail->errorString();
        delete mail;
        return failDelivery(error, u"The mail program could not be started: %1"_s.arg(reason));
    }
    return true;
}

namespace {

// An unknown client gives an empty address, and the mail then has no recipient.
QString recipientOf(const ArchivedInvoice &invoice)
{
    const std::optional<ContactCard> card = ClientSpec::addressBookRecordForClientWithId(invoice.clientIdentifier());
    return card ? card->primaryEmail() : QString();
}

} // namespace

bool ArchivedInvoiceAutomation::emailAsPDFAttachment(const ArchivedInvoice &invoice, QString *error)
{
    const QString attachment = PDFFile(invoice, error);
    if (attachment.isEmpty())
        return false;
    return runMail(mailArguments(recipientOf(invoice), subject(invoice), {}, attachment), error);
}

// An invoice without readable RTF still opens a mail, just without a body.
bool ArchivedInvoiceAutomation::emailAsText(const ArchivedInvoice &invoice, QString *error)
{
    return runMail(mailArguments(recipientOf(invoice), subject(invoice), plainText(invoice.invoiceData()), {}), error);
}

// Shows the failures known at once; a later bad exit is shown by runMail's own default.
bool ArchivedInvoiceAutomation::emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const
{
    QString error;
    if (emailAsPDFAttachment(invoice, &error))
        return true;
    UserInterfaceServices::current().beep();
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, u"Error"_s, error);
    return false;
}
