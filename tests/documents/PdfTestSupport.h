#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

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

// qpdf --check: 0 for a sound file (2 for errors, 3 for warnings).
inline int qpdfCheck(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const Result result = run(u"qpdf"_s, {u"--check"_s, write(dir, u"checked.pdf"_s, pdf)});
    if (result.exitCode != 0)
        qWarning().noquote() << result.output;
    return result.exitCode;
}

inline int pageCount(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const Result info = run(u"pdfinfo"_s, {write(dir, u"info.pdf"_s, pdf)});
    for (const QByteArray &line : info.output.split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The text of one page (1-based), or of all with page 0.
inline QString text(const QByteArray &pdf, int page = 0)
{
    QTemporaryDir dir;
    QStringList arguments{u"-layout"_s};
    if (page > 0)
        arguments << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
    arguments << write(dir, u"text.pdf"_s, pdf) << u"-"_s;
    return QString::fromUtf8(run(u"pdftotext"_s, arguments).output);
}

// One page rendered in grey at 72 dots an inch, over its crop box: one pixel a point.
inline QImage render(const QByteArray &pdf, int page)
{
    QTemporaryDir dir;
    const QString source = write(dir, u"render.pdf"_s, pdf);
    const QString prefix = dir.filePath(u"page"_s);
    const QString number = QString::number(page);
    if (run(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-gray"_s, u"-cropbox"_s, u"-f"_s, number, u"-l"_s, number, u"-singlefile"_s, source, prefix}).exitCode != 0)
        return {};
    return QImage(prefix + u".pgm"_s);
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
