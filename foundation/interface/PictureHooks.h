#pragma once

#include "foundation/Hook.h"
#include "foundation/richtext/PageSetup.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The pictures that stored objects keep but never draw themselves: file-type icons,
// numbered document icons and template thumbnails. The interface installs the painter;
// the headless default draws nothing, so a server keeps its entries without pictures.
class PictureHooks : public Hook<PictureHooks>
{
public:
    virtual ~PictureHooks() = default;

    // The desktop's icon for the type of the file at the path, made to fit side × side,
    // as PNG data; empty when there is none.
    virtual QByteArray fileTypeIcon(const QString &path, int side) const;
    // A copy of the document icon with the number drawn on it; the icon is left as it was.
    virtual QImage numberedDocumentIcon(const QImage &documentIcon, const QString &number) const;
    // The first page of the RTF laid out on the page set-up.
    virtual QImage richTextPage(const QByteArray &rtf, const PageSetup &pageSetup) const;
    // The picture scaled to fit side × side keeping its proportions, centred in an image
    // of that size; an empty picture gives a blank one.
    virtual QImage fittedPicture(const QImage &picture, int side) const;
};
