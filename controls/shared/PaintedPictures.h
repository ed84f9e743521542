#pragma once

#include "foundation/interface/PictureHooks.h"

// The pictures of the windowed program: the desktop theme's file-type icons, numbers
// drawn on document icons and template thumbnails laid out here. The shell installs it
// at start.
class PaintedPictures : public PictureHooks
{
public:
    QByteArray fileTypeIcon(const QString &path, int side) const override;
    // The number at (20, 20) in the desktop's font of 12 points, gray.
    QImage numberedDocumentIcon(const QImage &documentIcon, const QString &number) const override;
    QImage richTextPage(const QByteArray &rtf, const PageSetup &pageSetup) const override;
    QImage fittedPicture(const QImage &picture, int side) const override;
};
