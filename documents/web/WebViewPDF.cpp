/*
 * Turns one filled HTML template or one stored web archive into PDF bytes through the shared page
 * host: the source is mounted or written to a temporary file, loaded, then printed with 48-point
 * margins. The two waiting functions keep one failure text that either step may fill, and end in
 * printedOrLogged, which passes it on when no PDF came out. The third writes the archive in the
 * same way, but leaves loading and printing to the host and answers through its callback.
 */
#include "documents/web/WebViewPDF.h"

#include "documents/Logging.h"
#include "documents/web/WebPageHost.h"
#include "foundation/io/PathSafety.h"

#include <QSaveFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace WebViewPDF {

namespace {

    // A file of its own folder in the private temporary folder holding the archive; false
    // when it cannot be written.
    bool writeArchive(QTemporaryDir &folder, const QByteArray &archive, QString *path)
    {
        *path = folder.filePath(u"document.mhtml"_s);
        QSaveFile file(*path);
        // The chain stops at the first step that fails, and a short write counts as a failure.
        // Only commit puts the file under its final name, so a half-written archive is not there
        // to load.
        return folder.isValid() && file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size() && file.flush() && file.commit();
    }

    const QString NotWritten = u"The web archive could not be written to a temporary file."_s;

    QByteArray printedOrLogged(QByteArray pdf, const QString &failure, QString *error)
    {
        // The PDF decides, not the failure text. On success *error is left as it was, so a caller
        // judges by the returned bytes.
        if (pdf.isEmpty()) {
            qCWarning(lcDocuments).noquote() << "PDF print op failed:" << failure;
            if (error)
                *error = failure;
        }
        return pdf;
    }

} // namespace

QPageLayout printLayout(const QPageLayout &pageSetup)
{
    return QPageLayout(pageSetup.pageSize(), pageSetup.orientation(), QMarginsF(48, 48, 48, 48), QPageLayout::Point);
}

QByteArray PDFDataFromHtml(const QByteArray &html, const QString &folder, const QPageLayout &pageSetup, QString *error)
{
    WebPageHost &host = WebPageHost::instance();
    QString failure;
    const QUrl url = host.mount(html, folder);
    QByteArray pdf;
    if (host.load(url, &failure))
        pdf = host.printToPdf(printLayout(pageSetup), &failure);
    host.unmount(url);
    return printedOrLogged(pdf, failure, error);
}

QByteArray PDFDataFromWebArchive(const QByteArray &archive, const QPageLayout &pageSetup, QString *error)
{
    QString failure;
    QByteArray pdf;
    // Declared outside the branches because its destructor deletes the file, which has to outlast
    // both load and print.
    QTemporaryDir folder(PathSafety::privateTemporaryFolder() + u"/archive-XXXXXX"_s);
    QString path;
    if (!writeArchive(folder, archive, &path)) {
        failure = NotWritten;
    } else {
        WebPageHost &host = WebPageHost::instance();
        if (host.loadArchive(path, &failure))
            pdf = host.printToPdf(printLayout(pageSetup), &failure);
    }
    return printedOrLogged(pdf, failure, error);
}

void PDFFromWebArchiveLater(const QByteArray &archive, const QPageLayout &pageSetup, std::function<void(const QByteArray &pdf, const QString &error)> done)
{
    // The folder goes once the page has printed.
    auto folder = std::make_shared<QTemporaryDir>(PathSafety::privateTemporaryFolder() + u"/archive-XXXXXX"_s);
    QString path;
    if (!writeArchive(*folder, archive, &path)) {
        QString error;
        printedOrLogged({}, NotWritten, &error);
        done({}, error);
        return;
    }
    // The callback holds the folder, since the path points into it after this function has
    // returned.
    WebPageHost::instance().printArchiveLater(path, printLayout(pageSetup),
                                              [folder, done = std::move(done)](const QByteArray &pdf, const QString &error) { done(pdf, error); });
}

} // namespace WebViewPDF
