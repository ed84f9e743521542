/*
 * Default bodies that ignore their arguments and answer empty data or a null image, which callers
 * must accept as no picture.
 */
#include "foundation/interface/PictureHooks.h"

QByteArray PictureHooks::fileTypeIcon(const QString &, int) const
{
    return {};
}

QImage PictureHooks::numberedDocumentIcon(const QImage &, const QString &) const
{
    return {};
}

QImage PictureHooks::richTextPage(const QByteArray &, const PageSetup &) const
{
    return {};
}

QImage PictureHooks::fittedPicture(const QImage &, int) const
{
    return {};
}
