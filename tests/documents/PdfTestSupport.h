#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Independent readers of the PDFs the documents make: qpdf's check and poppler's tools,
// run on a file of a private folder.
namespace PdfTools {

using namespace Qt::StringLiterals;

struct Result
{
    int exitCode = -1;
    QByteArray output;
};

inline Result run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

inline QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return path;
}

// The folder under the build folder where the documents tests keep every PDF they read
// ($JUVO_DOCUMENTS_OUTPUT), so that anyone can read them again after the suite.
inline QString keptFolder()
{
    QString folder = qEnvironmentVariable("JUVO_DOCUMENTS_OUTPUT");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(u"juvo-documents"_s);
    QDir().mkpath(folder);
    return folder;
}

// Keeps the PDF under the test's name, its row's and a digest of its content; answers
// the file's path.
inline QString keep(const QByteArray &pdf, const QString &name = {})
{
    QString base = QString::fromLatin1(QTest::currentTestFunction() ? QTest::currentTestFunction() : "pdf");
    if (QTest::currentDataTag())
        base += u'-' + QString::fromUtf8(QTest::currentDataTag());
    if (!name.isEmpty())
        base += u'-' + name;
    base.replace(QRegularExpression(u"[^A-Za-z0-9_.-]+"_s), u"_"_s);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha1).toHex().left(10));
    const QString path = QDir(keptFolder()).filePath(base + u'-' + digest + u".pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    return path;
}

// qpdf --check: 0 for a sound file (2 for errors, 3 for warnings).
inline int qpdfCheck(const QByteArray &pdf)
{
    const Result result = run(u"qpdf"_s, {u"--check"_s, keep(pdf)});
    if (result.exitCode != 0)
        qWarning().noquote() << result.output;
    return result.exitCode;
}

inline int pageCount(const QByteArray &pdf)
{
    const Result info = run(u"pdfinfo"_s, {keep(pdf)});
    for (const QByteArray &line : info.output.split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The text of one page (1-based), or of all with page 0.
inline QString text(const QByteArray &pdf, int page = 0)
{
    QStringList arguments{u"-layout"_s};
    if (page > 0)
        arguments << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
    arguments << keep(pdf) << u"-"_s;
    return QString::fromUtf8(run(u"pdftotext"_s, arguments).output);
}

// One page rendered in grey at 72 dots an inch, over its crop box: one pixel a point.
inline QImage render(const QByteArray &pdf, int page)
{
    QTemporaryDir dir;
    const QString source = keep(pdf);
    const QString prefix = dir.filePath(u"page"_s);
    const QString number = QString::number(page);
    if (run(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-gray"_s, u"-cropbox"_s, u"-f"_s, number, u"-l"_s, number, u"-singlefile"_s, source, prefix}).exitCode != 0)
        return {};
    return QImage(prefix + u".pgm"_s);
}

// A word of a page's text as poppler places it, in points from the page's top left.
struct Word
{
    int page;
    QRectF box;
    QString text;
};

// Every word of every page (pdftotext -bbox), in the order poppler reads them.
inline QList<Word> words(const QByteArray &pdf)
{
    const QString html = QString::fromUtf8(run(u"pdftotext"_s, {u"-bbox"_s, keep(pdf), u"-"_s}).output);
    static const QRegularExpression item(u"<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"_s);
    QList<Word> found;
    int page = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0).startsWith(u"<page"_s)) {
            ++page;
            continue;
        }
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        QString text = match.captured(5);
        text.replace(u"&amp;"_s, u"&"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
        found.append({page, QRectF(topLeft, bottomRight), text});
    }
    return found;
}

// Whether a word of that text stands on a line with a word ending in the amount to its
// right, on the same page.
inline bool lineShows(const QList<Word> &words, const QString &text, const QString &amount)
{
    for (const Word &name : words) {
        if (name.text != text)
            continue;
        for (const Word &figure : words) {
            if (figure.page == name.page && std::abs(figure.box.center().y() - name.box.center().y()) < 3 && figure.box.left() > name.box.right()
                && figure.text.endsWith(amount))
                return true;
        }
    }
    return false;
}

// The bounds of the pixels darker than the threshold.
inline QRect darkBounds(const QImage &image, int threshold = 200)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// A PDF written by hand, one page a crop box (its lower-left corner and size), each showing
// "Page N" in Helvetica light grey at its crop box's lower-left corner, or the content
// given, or nothing.
inline QByteArray handMadePdf(const QList<QRectF> &cropBoxes, bool withText = true, QSizeF media = {612, 792}, const QByteArray &ownContent = {})
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int pages = int(cropBoxes.size());
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        const QRectF &crop = cropBoxes.at(i);
        auto n = [](qreal v) { return QByteArray::number(v, 'f', 2); };
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + n(media.width()) + ' ' + n(media.height()) + "] /CropBox [" + n(crop.left()) + ' '
               + n(crop.top()) + ' ' + n(crop.right()) + ' ' + n(crop.bottom()) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
               + QByteArray::number(5 + 2 * i) + " 0 R >>");
        const QByteArray content = !ownContent.isEmpty() ? ownContent
            : withText ? "0.85 g BT /F1 18 Tf " + n(crop.left() + 10) + ' ' + n(crop.top() + 10) + " Td (Page " + QByteArray::number(i + 1) + ") Tj ET"
                       : QByteArray();
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace PdfTools
