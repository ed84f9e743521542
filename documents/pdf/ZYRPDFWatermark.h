#pragma once

#include "foundation/richtext/AttributedText.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>

// Makes a new PDF from an existing one with a stamp over every page: a text, an image or
// the first page of a second PDF. The stamp is drawn once and laid over each page as one
// shared form, so the source pages stay as they are (their text still extractable).
//
// Settings are read by key: "angle" (degrees, clockwise), "xOffset" and "yOffset" (points
// from the middle of the page's crop box, right and up) and "alpha" (0 to 1). An absent
// key gives 0, and an absent "alpha" an opaque stamp. Everything runs in memory; each
// operation answers the stamped PDF, or an empty array with the cause in *error when the
// source or the stamp is no readable PDF.
class ZYRPDFWatermark
{
public:
    ZYRPDFWatermark() = delete;

    // The text as formatted, centred on the stamp centre.
    static QByteArray pdfDataByWatermarkingPDFData(const QByteArray &pdf, const AttributedText &text, const QVariantMap &info, QString *error = nullptr);
    // The text in the system font of 76 points, black.
    static QByteArray pdfDataByWatermarkingPDFData(const QByteArray &pdf, const QString &text, const QVariantMap &info, QString *error = nullptr);
    // The image at one point a pixel.
    static QByteArray pdfDataByWatermarkingPDFData(const QByteArray &pdf, const QImage &image, const QVariantMap &info, QString *error = nullptr);
    // Page 1 of the stamp PDF at the size of its crop box.
    static QByteArray pdfDataByWatermarkingPDFDataWithStampPDFData(const QByteArray &pdf, const QByteArray &stamp, const QVariantMap &info,
                                                                   QString *error = nullptr);
    // The PDF file stamped with page 1 of the stamp file, with the default settings. No
    // file is written.
    static QByteArray pdfDataByWatermarkingPDFAtPath(const QString &path, const QString &stampPath, QString *error = nullptr);
};
