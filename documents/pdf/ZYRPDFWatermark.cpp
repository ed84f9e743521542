/*
 * Lays a text, an image or the first page of another PDF over every page of a PDF held in memory.
 * Text and images are first drawn by Qt into a one-page PDF, so that stampPages gets the same kind
 * of input whichever entry point was called. There qpdf copies the stamp page into the document
 * once and adds to each page a short piece of content that places it. A failure travels as an
 * empty byte array with a message, which the entry points hand to the caller and write to the log.
 */
#include "documents/pdf/ZYRPDFWatermark.h"

#include "documents/Logging.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Error.h's helper as well, which this file cannot include: it builds as C++17 with clang.
void setStampError(QString *error, const QString &text)
{
    // Callers may pass null when they don't want the reason.
    if (error)
        *error = text;
}

// The settings as plain numbers, read once before the pages are walked. After readSettings they
// are finite, and alpha lies within 0 to 1.
struct StampSettings
{
    double angle = 0;
    double xOffset = 0;
    double yOffset = 0;
    double alpha = 1;
};

double settingValue(const QVariantMap &info, const QString &key, double absent)
{
    const QVariant value = info.value(key);
    if (!value.isValid() || value.isNull())
        return absent;
    // A value that can't be converted reads as 0, not as the fallback; only a missing, null,
    // infinite or NaN value takes the fallback. Keeping NaN out matters for alpha, since clamping
    // would let it through.
    const double number = value.toDouble();
    return std::isfinite(number) ? number : absent;
}

StampSettings readSettings(const QVariantMap &info)
{
    StampSettings settings;
    settings.angle = settingValue(info, u"angle"_s, 0);
    settings.xOffset = settingValue(info, u"xOffset"_s, 0);
    settings.yOffset = settingValue(info, u"yOffset"_s, 0);
    settings.alpha = std::clamp(settingValue(info, u"alpha"_s, 1), 0.0, 1.0);
    return settings;
}

// A one-page PDF of the given size in points, drawn by the callback; painter units are
// points. Sizes round up to whole points, as page sizes hold them.
template<typename Draw>
QByteArray drawnStamp(QSizeF size, QPdfWriter &writer, QBuffer &buffer, Draw draw)
{
    // At least one point each way, so an empty text or a null image still gives a valid page. A
    // size of 200.3 by 90 becomes 201 by 90.
    const QSizeF page(std::max(1.0, std::ceil(size.width())), std::max(1.0, std::ceil(size.height())));
    writer.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF());
    {
        // The inner scope ends the painter before the buffer is closed: the writer puts out the
        // end of the PDF only when painting ends, and without it the data would be incomplete.
        QPainter painter(&writer);
        draw(painter);
    }
    buffer.close();
    return buffer.data();
}

QByteArray textStamp(const AttributedText &text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, the unit drawnStamp sizes its page in.
    writer.setResolution(72);
    // Laid out on the writer itself, so that font sizes in points come out as drawn.
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    // Without a margin the page fits closely round the text, so the middle of the page is the
    // middle of the text.
    document.setDocumentMargin(0);
    document.documentLayout()->setPaintDevice(&writer);
    QTextCursor cursor(&document);
    text.insertInto(cursor);
    // Fixes the width at that of the widest line, which gives centred and right-aligned paragraphs
    // a width to align in. It has to come before the size is read.
    document.setTextWidth(document.idealWidth());
    return drawnStamp(document.size(), writer, buffer, [&](QPainter &painter) { document.drawContents(&painter); });
}

QByteArray imageStamp(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    // The size in pixels, used as points, so the image's resolution and device pixel ratio have no
    // effect.
    const QSizeF size = image.size();
    return drawnStamp(size, writer, buffer, [&](QPainter &painter) { painter.drawImage(QRectF(QPointF(), size), image); });
}

// Opens PDF data strictly: a file that only recovery could read is damaged.
void openPdf(QPDF &pdf, const char *name, const QByteArray &data)
{
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    // qpdf reads from this memory later without copying it, so the data must outlive the QPDF
    // object.
    pdf.processMemoryFile(name, data.constData(), static_cast<size_t>(data.size()));
}

std::string pdfNumber(double value)
{
    // Fixed notation, because PDF numbers have no exponent. The cosine of 90 degrees comes out
    // near 6e-17 and is written as 0.0000.
    return QByteArray::number(std::abs(value) < 1e-9 ? 0.0 : value, 'f', 4).toStdString();
}

// The entry of a resource dictionary's subdictionary, added under a free name; a
// subdictionary shared with other pages is copied first.
std::string addResource(QPDFObjectHandle &resources, const std::string &kind, const std::string &prefix, const QPDFObjectHandle &value)
{
    QPDFObjectHandle entries = resources.getKey(kind);
    if (!entries.isDictionary())
        entries = QPDFObjectHandle::newDictionary();
    else if (entries.isIndirect())
        entries = entries.shallowCopy();
    // Put back before the entry is added; the handle still refers to the same dictionary, so the
    // entry lands in the resources.
    resources.replaceKey(kind, entries);
    int suffix = 1;
    // Numbers start at 1 and go up until one is free: on a page that already has /JuvoStamp1, the
    // next is /JuvoStamp2.
    const std::string name = resources.getUniqueResourceName(prefix, suffix);
    entries.replaceKey(name, value);
    return name;
}

QByteArray stampPages(const QByteArray &pdf, const QByteArray &stampPdf, const StampSettings &settings, QString *error)
{
    try {
        QPDF source;
        openPdf(source, "document", pdf);
        QPDF stamp;
        openPdf(stamp, "stamp", stampPdf);
        const std::vector<QPDFPageObjectHelper> stampPages = QPDFPageDocumentHelper(stamp).getAllPages();
        if (stampPages.empty()) {
            setStampError(error, u"The stamp has no page."_s);
            return {};
        }
        // Copied once, so every page refers to the same object. The stamp document must stay alive
        // until the writer has run, because stream data may be fetched only then.
        QPDFObjectHandle form = source.copyForeignObject(QPDFPageObjectHelper(stampPages.front()).getFormXObjectForPage(false));
        // As a transparency group the stamp takes its opacity as a whole, whatever its own
        // drawing sets.
        form.getDict().replaceKey("/Group", QPDFObjectHandle::parse("<< /Type /Group /S /Transparency >>"));
        // The box need not start at zero, so its centre comes from both corners.
        const QPDFObjectHandle::Rectangle box = form.getDict().getKey("/BBox").getArrayAsRectangle();
        const double boxX = (box.llx + box.urx) / 2;
        const double boxY = (box.lly + box.ury) / 2;
        const std::string alpha = pdfNumber(settings.alpha);
        // Both opacities are set, /ca for fills and images and /CA for strokes.
        const QPDFObjectHandle state = source.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /ExtGState /ca " + alpha + " /CA " + alpha + " >>"));

        // Clockwise on the page, whose y axis points up.
        const double radians = -settings.angle * M_PI / 180;
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);

        QPDFPageDocumentHelper pages(source);
        pages.pushInheritedAttributesToPage();
        for (QPDFPageObjectHelper &page : pages.getAllPages()) {
            // Asks for a copy when the resources are shared, so that the names added here don't
            // turn up on other pages.
            QPDFObjectHandle resources = page.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            const std::string formName = addResource(resources, "/XObject", "/JuvoStamp", form);
            const std::string stateName = addResource(resources, "/ExtGState", "/JuvoStampState", state);

            const QPDFObjectHandle::Rectangle crop = page.getCropBox().getArrayAsRectangle();
            const double centreX = (crop.llx + crop.urx) / 2 + settings.xOffset;
            const double centreY = (crop.lly + crop.ury) / 2 + settings.yOffset;
            // The shift that brings the turned stamp centre onto the target. For a 200 by 100
            // stamp at 90 degrees, cosine is 0 and sine -1; with the target at (306, 396), e is
            // 306 - 50 = 256 and f is 396 + 100 = 496, and the stamp's (100, 50) lands on the
            // target.
            const double e = centreX - (cosine * boxX - sine * boxY);
            const double f = centreY - (sine * boxX + cosine * boxY);
            const std::string placed = "\nQ\nq " + stateName + " gs " + pdfNumber(cosine) + ' ' + pdfNumber(sine) + ' ' + pdfNumber(-sine) + ' '
                + pdfNumber(cosine) + ' ' + pdfNumber(e) + ' ' + pdfNumber(f) + " cm " + formName + " Do Q\n";
            // The page's own content is enclosed in q and Q, so a coordinate system or colour it
            // leaves changed doesn't affect the stamp. True puts a stream in front, false behind;
            // the existing streams aren't rewritten.
            page.addPageContents(source.newStream("q\n"), true);
            page.addPageContents(source.newStream(placed), false);
        }

        QPDFWriter writer(source);
        writer.setOutputMemory();
        writer.write();
        // Asked only after writing, since qpdf reads objects when they are needed and damage may
        // show up late. Even a single warning rejects the result.
        if (source.anyWarnings() || stamp.anyWarnings()) {
            const std::vector<QPDFExc> warnings = source.anyWarnings() ? source.getWarnings() : stamp.getWarnings();
            setStampError(error, u"The PDF is damaged: %1"_s.arg(QString::fromStdString(warnings.front().what())));
            return {};
        }
        const std::unique_ptr<Buffer> output(writer.getBuffer());
        return QByteArray(reinterpret_cast<const char *>(output->getBuffer()), static_cast<qsizetype>(output->getSize()));
    } catch (const std::exception &exception) {
        setStampError(error, u"The PDF cannot be read: %1"_s.arg(QString::fromStdString(exception.what())));
        return {};
    }
}

QByteArray stampedOrLogged(QByteArray result, const QString &failure)
{
    if (result.isEmpty())
        qCWarning(lcDocuments).noquote() << "can't stamp the PDF:" << failure;
    return result;
}

} // namespace

QByteArray ZYRPDFWatermark::pdfDataByWatermarkingPDFData(const QByteArray &pdf, const AttributedText &text, const QVariantMap &info, QString *error)
{
    // Kept locally so the log gets the reason even when the caller passed no error string. On
    // success it is empty, which also clears an old message in *error.
    QString failure;
    QByteArray result = stampPages(pdf, textStamp(text), readSettings(info), &failure);
    setStampError(error, failure);
    return stampedOrLogged(std::move(result), failure);
}

QByteArray ZYRPDFWatermark::pdfDataByWatermarkingPDFData(const QByteArray &pdf, const QString &text, const QVariantMap &info, QString *error)
{
    QTextCharFormat format;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(76);
    format.setFont(font);
    format.setForeground(Qt::black);
    return pdfDataByWatermarkingPDFData(pdf, AttributedText(text, format), info, error);
}

QByteArray ZYRPDFWatermark::pdfDataByWatermarkingPDFData(const QByteArray &pdf, const QImage &image, const QVariantMap &info, QString *error)
{
    QString failure;
    QByteArray result = stampPages(pdf, imageStamp(image), readSettings(info), &failure);
    setStampError(error, failure);
    return stampedOrLogged(std::move(result), failure);
}

QByteArray ZYRPDFWatermark::pdfDataByWatermarkingPDFDataWithStampPDFData(const QByteArray &pdf, const QByteArray &stamp, const QVariantMap &info,
                                                                         QString *error)
{
    QString failure;
    QByteArray result = stampPages(pdf, stamp, readSettings(info), &failure);
    setStampError(error, failure);
    return stampedOrLogged(std::move(result), failure);
}

QByteArray ZYRPDFWatermark::pdfDataByWatermarkingPDFAtPath(const QString &path, const QString &stampPath, QString *error)
{
    QFile source(path);
    QFile stamp(stampPath);
    for (QFile *file : {&source, &stamp}) {
        if (!file->open(QIODevice::ReadOnly)) {
            // The source is tried first, and the first file that fails to open ends the call.
            setStampError(error, u"Cannot read %1: %2"_s.arg(file->fileName(), file->errorString()));
            return {};
        }
    }
    return pdfDataByWatermarkingPDFDataWithStampPDFData(source.readAll(), stamp.readAll(), {}, error);
}
