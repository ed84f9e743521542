/*
 * Fills a report template with the clients and their totals and renders it to plain text and PDF.
 * A failure does not throw: make returns a summary whose PDF is empty and whose error says why, so
 * callers test isEmpty.
 */
#include "reports/builder/ReportSummary.h"

#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/InvoiceFill.h"
#include "model/templates/JUVTemplate.h"
#include "reports/ReportsLogging.h"
#include "reports/builder/ReportRows.h"
#include "transfer/clients/ClientSpec.h"

std::shared_ptr<JUVTemplate> ReportSummary::defaultReportTemplate()
{
    auto jobTemplate = JUVTemplate::create();
    // A new template is an invoice's: the report kind must be set before the default loads.
    jobTemplate->setTemplateType(JUVTemplate::ReportType);
    jobTemplate->loadDefaultTemplate();
    return jobTemplate;
}

ReportSummary ReportSummary::make(std::shared_ptr<JUVTemplate> jobTemplate, const QList<std::shared_ptr<ClientSpec>> &clients)
{
    if (!jobTemplate)
        jobTemplate = defaultReportTemplate();
    ReportSummary summary;
    // On failure the reason is written straight into the summary, which is then returned without
    // text or PDF.
    std::unique_ptr<JUVDataLayout> layout = InvoiceFill::dataLayoutFromTemplate(*jobTemplate, &summary.error);
    if (!layout)
        return summary;
    // Clients and totals must both be in place before replaceTags, which fills the tags from them.
    layout->setClients(clients);
    layout->setOtherInfo(ReportRows::totalsDictionary(clients));
    if (!layout->replaceTags()) {
        summary.error = layout->errorString();
        return summary;
    }
    summary.text = layout->string();
    summary.pdf = layout->isHtml() ? layout->PDFDataFromWebView(&summary.error) : layout->PDFData();
    // An empty PDF without a message takes the layout's own error.
    if (summary.pdf.isEmpty() && summary.error.isEmpty())
        summary.error = layout->errorString();
    if (!summary.error.isEmpty())
        qCWarning(lcReports).noquote() << "the report summary has no PDF:" << summary.error;
    return summary;
}
