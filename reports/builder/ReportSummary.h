#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class ClientSpec;
class JUVTemplate;

// The summary of a report: a report template filled with the report's clients and their
// totals, as a PDF (an HTML template rendered by the page host, as documents are) and as
// plain text.
struct ReportSummary
{
    QByteArray pdf;
    QString text;
    // Why there is no PDF; empty when there is one.
    QString error;

    bool isEmpty() const { return pdf.isEmpty(); }

    // The application's default report template.
    static std::shared_ptr<JUVTemplate> defaultReportTemplate();
    // The template filled; a null template fills the default report template.
    static ReportSummary make(std::shared_ptr<JUVTemplate> jobTemplate, const QList<std::shared_ptr<ClientSpec>> &clients);
};
