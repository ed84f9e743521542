#pragma once

#include "transfer/jobevents/JobEventFilter.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClientSpec;
class JUVDataLayout;
class JUVTemplate;
class ProjectSpec;

// An invoice or estimate filled from projects: the engine holding the filled document, the
// information it was filled with and what it was filled from. Needs no window, so scripts
// make documents through it as the preview does.
struct FilledInvoice
{
    std::unique_ptr<JUVDataLayout> layout;
    QVariantMap info;
    std::shared_ptr<JUVTemplate> jobTemplate;
    std::shared_ptr<ClientSpec> client;
    QList<std::shared_ptr<ProjectSpec>> projects;
};

namespace InvoiceFill {

inline constexpr int DefaultDaysUntilDue = 14;
// A stored "daysUntilInvoiceIsDue" outside this range counts as absent.
inline constexpr int MaximumDaysUntilDue = 3650;

// A new engine loaded with the template, its encoded tags decoded; null with the reason.
std::unique_ptr<JUVDataLayout> dataLayoutFromTemplate(const JUVTemplate &jobTemplate, QString *error = nullptr);

// The days until a document is due: the stored default when it is within range, else 14.
int daysUntilDue();

// The next invoice number as text: the service's, else the user default "invoiceNumber",
// else "100".
QString nextInvoiceNumber();

// The information of a document for the client and projects (fresh copies carrying their
// invoice totals): identifiers, names, the number and dates, and the totals as exact
// Decimals, with "subtotal" + "taxes1" + "taxes2" = "projectsTotal"; "totalDiscount" is
// what the projects' discounts took off their lines before the subtotal.
QVariantMap invoiceInfoForClient(const ClientSpec &client, const QList<std::shared_ptr<ProjectSpec>> &projects);

// Fills the template for the projects of one client: fresh copies of the projects holding
// their invoice events (those the filter takes when one is given), a fresh copy of the
// client holding them, the information completed for an invoice or an estimate. Nothing,
// with the reason, when the service sends no projects or the fill fails.
std::optional<FilledInvoice> fill(const QList<std::shared_ptr<ProjectSpec>> &projects, const ClientSpec &client,
                                  const std::shared_ptr<JUVTemplate> &jobTemplate, const std::optional<JobEventFilter> &filter, bool estimate,
                                  QString *error = nullptr);

} // namespace InvoiceFill
