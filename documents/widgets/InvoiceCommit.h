#pragma once

#include "documents/widgets/InvoiceFill.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ArchivedInvoice;

// Commit of a filled invoice or estimate, without a window: the document to store, made
// from the fill, and the one request that stores it and bills its events. Scripts make
// and commit documents through it as the preview does.
namespace InvoiceCommit {

// The document to store: the filled text, XML copy and PDF, the number, the due date (none
// for an estimate), the projects' total and taxes, the identifiers and the page set-up.
// `pdf` is the document's PDF as shown.
std::shared_ptr<ArchivedInvoice> archivedInvoiceToCommit(JUVDataLayout &layout, const QVariantMap &info, const QByteArray &pdf);

// The document's PDF as it is shown and stored: the pages of its rich text, an HTML
// template of marked parts paginated, any other printed whole as one web page. Empty with
// the reason when none can be made.
QByteArray documentPDF(const FilledInvoice &filled, QString *error = nullptr);

// The last change of each job event the fill listed, as the fill saw it.
QVariantMap fillStamps(const FilledInvoice &filled);

// Whether the invoice's number was given to another invoice since the fill: below the
// service's next number. An estimate keeps its number.
bool numberTaken(const QVariantMap &info);
// Fills the document again under the service's next number; false with the reason.
bool refillWithNextNumber(FilledInvoice &filled, QString *error = nullptr);

// Stores the filled document and bills exactly its events: the stored document's
// identifier, or nothing with the reason (nothing is stored then). An invoice whose
// number was taken meanwhile is filled again under the next free number first; without
// a PDF nothing is committed. `shownPdf` is the document's PDF as shown, made anew when
// empty or when the document was filled again.
std::optional<QString> commit(FilledInvoice &filled, QString *error = nullptr, const QByteArray &shownPdf = {});

// Fills the template for the projects of the client and commits the document.
std::optional<QString> fillAndCommit(const QList<std::shared_ptr<ProjectSpec>> &projects, const ClientSpec &client,
                                     const std::shared_ptr<JUVTemplate> &jobTemplate, bool estimate, QString *error = nullptr);

} // namespace InvoiceCommit
