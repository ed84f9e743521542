#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>

// Paper size and margins of an RTF document, in points; the paper size is given as
// the sheet lies (wider than tall in landscape). The defaults are RTF's own: US Letter
// with 1.25 in left and right and 1 in top and bottom margins.
struct RtfPageSettings
{
    QSizeF paperSize{612.0, 792.0};
    QMarginsF margins{90.0, 72.0, 90.0, 72.0};
    bool landscape = false;

    QPageLayout pageLayout() const;
    static RtfPageSettings fromPageLayout(const QPageLayout &layout);

    // Width between the margins, what table widths given in per cent refer to.
    qreal textWidth() const { return paperSize.width() - margins.left() - margins.right(); }

    friend bool operator==(const RtfPageSettings &, const RtfPageSettings &) = default;
};
