/*
 * Converts between RTF page settings and a QPageLayout, with lengths in points.
 */
#include "foundation/richtext/RtfPageSettings.h"

#include <QPageSize>
#include <QRectF>

QPageLayout RtfPageSettings::pageLayout() const
{
    // QPageLayout expects upright paper plus an orientation, so the sides are sorted. A size of
    // 792 by 612 becomes 612 by 792 in landscape, even without the landscape flag.
    const qreal shortSide = qMin(paperSize.width(), paperSize.height());
    const qreal longSide = qMax(paperSize.width(), paperSize.height());
    const bool wide = landscape || paperSize.width() > paperSize.height();
    const QPageSize size(QSizeF(shortSide, longSide), QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, margins, QPageLayout::Point, QMarginsF());
}

RtfPageSettings RtfPageSettings::fromPageLayout(const QPageLayout &layout)
{
    RtfPageSettings settings;
    // The full rectangle is already turned for landscape.
    settings.paperSize = layout.fullRect(QPageLayout::Point).size();
    settings.margins = layout.margins(QPageLayout::Point);
    settings.landscape = layout.orientation() == QPageLayout::Landscape;
    return settings;
}
