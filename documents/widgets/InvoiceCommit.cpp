/*
 * Turns a filled invoice or estimate into an archived document and commits it through the data
 * service's gateway. The steps of commit have a fixed order: check the number, refill if it is
 * taken, obtain the PDF, build the ArchivedInvoice, send it with the events' modification dates.
 * fillAndCommit puts a fresh fill in front of them. FilledInvoice carries the state between the
 * steps, and a refill changes its info and layout in place. A failed commit returns nothing and
 * leaves the reason in error, when one is given.
 */
#include "documents/widgets/InvoiceCommit.h"

#include "documents/layout/JUVDataLayout.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/DecimalUtils.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

QString trCommit(const char *text)
{
    // Free functions have no tr() of their own, so the translation context is given by name.
    return QCoreApplication::translate("InvoiceCommit", text);
}

} // namespace

namespace InvoiceCommit {

std::shared_ptr<ArchivedInvoice> archivedInvoiceToCommit(JUVDataLayout &layout, const QVariantMap &info, const QByteArray &pdf)
{
    auto document = std::make_shared<ArchivedInvoice>();
    // A missing key reads as false, so the document then counts as an invoice.
    const bool estimate = info.value(u"isEstimate"_s).toBool();
    document->setXMLString(layout.XMLString());
    if (!layout.isHtml())
        document->setInvoiceData(layout.RTFData());
    document->setPersistentPDFData(pdf);
    document->setInvoiceNumber(info.value(u"invoiceNumber"_s));
    if (!estimate)
        document->setDueDate(info.value(u"invoiceDueDate"_s).toDateTime());
    // The stored form keeps the amount as a double; the taxes stay exact.
    document->setInvoiceAmount(makeDecimalFromNumber(info.value(u"projectsTotal"_s)).toDouble());
    document->setTaxes1(makeDecimalFromNumber(info.value(u"taxes1"_s)));
    document->setTaxes2(makeDecimalFromNumber(info.value(u"taxes2"_s)));
    document->setDate(Clock::current().now());
    document->setClientIdentifier(info.value(u"clientIdentifier"_s).toString());
    document->setClientSpec(info.value(u"clientIdentifier"_s).toString(), info.value(u"clientName"_s).toString());
    document->setPrintInfo(layout.pageSetup());
    document->setProjectIDs(info.value(u"projectIds"_s).toStringList());
    document->setJobEventIDs(info.value(u"jobEventIds"_s).toStringList());
    document->setIsEstimate(estimate);
    return document;
}

QByteArray documentPDF(const FilledInvoice &filled, QString *error)
{
    // Needs a layout, which commit checks before it comes here.
    JUVDataLayout &layout = *filled.layout;
    QString reason;
    QByteArray pdf;
    if (!layout.isHtml()) {
        pdf = layout.PDFData();
    } else if (filled.jobTemplate && filled.jobTemplate->templateVersion() > 3) {
        if (layout.loadHTMLForPagination(&reason))
            pdf = layout.htmlPaginator()->pdfData();
    } else {
        // HTML templates up to version 3, and a fill without a template, take this route; higher
        // versions are paginated.
        pdf = layout.PDFDataFromWebView(&reason);
    }
    // The route without HTML sets no reason, so its failure is told through the layout's own error
    // text.
    if (pdf.isEmpty() && error)
        *error = reason.isEmpty() ? trCommit("The document's PDF could not be made: %1").arg(layout.errorString()) : reason;
    return pdf;
}

QVariantMap fillStamps(const FilledInvoice &filled)
{
    QVariantMap stamps;
    for (const auto &project : filled.projects) {
        // These are the dates the events carry in the filled projects; the service is not asked
        // for them again here.
        for (const auto &jobEvent : project->jobEvents())
            stamps.insert(jobEvent->uniqueIdentifier(), jobEvent->lastModifiedDate());
    }
    return stamps;
}

bool numberTaken(const QVariantMap &info)
{
    if (info.value(u"isEstimate"_s).toBool())
        return false;
    bool shown = false;
    bool next = false;
    const qint64 number = info.value(u"invoiceNumber"_s).toString().toLongLong(&shown);
    const qint64 nextNumber = InvoiceFill::nextInvoiceNumber().toLongLong(&next);
    // With 1042 next, a document showing 1041 is taken and one showing 1042 is not. A number that
    // does not convert, such as A-17, is never counted as taken.
    return shown && next && number < nextNumber;
}

bool refillWithNextNumber(FilledInvoice &filled, QString *error)
{
    // The number has to be in info before the layout receives the map. archivedInvoiceToCommit
    // later reads the same entry, so the archived number follows the refill.
    filled.info.insert(u"invoiceNumber"_s, InvoiceFill::nextInvoiceNumber());
    filled.layout->setOtherInfo(filled.info);
    if (filled.layout->replaceTags())
        return true;
    if (error)
        *error = filled.layout->errorString();
    return false;
}

std::optional<QString> commit(FilledInvoice &filled, QString *error, const QByteArray &shownPdf)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!filled.layout)
        return failed(trCommit("The document was not filled."));
    const bool refilled = numberTaken(filled.info);
    if (refilled && !refillWithNextNumber(filled, error))
        return std::nullopt;
    QString reason;
    // After a refill the shown PDF still carries the old number, so it is reused only when the
    // number held; otherwise a new one is made.
    const QByteArray pdf = !refilled && !shownPdf.isEmpty() ? shownPdf : documentPDF(filled, &reason);
    if (pdf.isEmpty())
        return failed(reason);
    const auto document = archivedInvoiceToCommit(*filled.layout, filled.info, pdf);
    const QString clientId = filled.info.value(u"clientIdentifier"_s).toString();
    if (!NetClientController::sharedInstance().gateway().commitArchivedDocument(document, clientId, fillStamps(filled), &reason))
        return failed(reason.isEmpty() ? trCommit("The data service did not answer.") : reason);
    return document->uniqueIdentifier();
}

std::optional<QString> fillAndCommit(const QList<std::shared_ptr<ProjectSpec>> &projects, const ClientSpec &client,
                                     const std::shared_ptr<JUVTemplate> &jobTemplate, bool estimate, QString *error)
{
    std::optional<FilledInvoice> filled = InvoiceFill::fill(projects, client, jobTemplate, std::nullopt, estimate, error);
    if (!filled)
        return std::nullopt;
    return commit(*filled, error);
}

} // namespace InvoiceCommit
