#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <functional>

// Single web pages printed whole in the page host: filled HTML templates that are not
// paginated, and stored web archives. Each waits for the page host; empty with *error
// when the page does not load or print.
namespace WebViewPDF {

// The paper and orientation of the document's page set-up with margins of 48 points, as
// web pages are printed.
QPageLayout printLayout(const QPageLayout &pageSetup);

// A filled template whose files lie in folder (none when empty).
QByteArray PDFDataFromHtml(const QByteArray &html, const QString &folder, const QPageLayout &pageSetup, QString *error = nullptr);

// A stored web archive (MHTML). It loads from a file of the process's private temporary
// folder, removed again at once, and takes nothing from outside itself.
QByteArray PDFDataFromWebArchive(const QByteArray &archive, const QPageLayout &pageSetup, QString *error = nullptr);
// The same without waiting: `done` runs from the event loop with the PDF, or with an
// empty one and the reason (at once when the archive cannot be written).
void PDFFromWebArchiveLater(const QByteArray &archive, const QPageLayout &pageSetup, std::function<void(const QByteArray &pdf, const QString &error)> done);

} // namespace WebViewPDF
