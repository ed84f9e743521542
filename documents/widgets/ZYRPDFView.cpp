/*
 * Applies a zoom scale to the PDF view and remembers it under a save name: both the spin box and a
 * stored scale read back on naming pass through setScaleFactor, which bounds the scale and writes
 * it.
 */
#include "documents/widgets/ZYRPDFView.h"

#include "foundation/settings/Defaults.h"

#include <QDoubleSpinBox>

#include <cmath>

ZYRPDFView::ZYRPDFView(QWidget *parent)
    : QPdfView(parent)
{
    setPageMode(PageMode::MultiPage);
}

void ZYRPDFView::setSaveName(const QString &name)
{
    m_saveName = name;
    refreshScaleFactor();
}

void ZYRPDFView::setScaleFactor(qreal scale)
{
    if (!std::isfinite(scale))
        return;
    // Custom mode is needed for the factor to count: in the fit modes QPdfView works out the zoom
    // itself.
    setZoomMode(ZoomMode::Custom);
    setZoomFactor(qBound(kMinimumScale, scale, kMaximumScale));
    if (!m_saveName.isEmpty())
        Defaults::standard().setValue(m_saveName, zoomFactor());
}

void ZYRPDFView::changeScaleFactor(const QDoubleSpinBox &control)
{
    setScaleFactor(control.value());
}

void ZYRPDFView::refreshScaleFactor()
{
    if (m_saveName.isEmpty())
        return;
    const QVariant stored = Defaults::standard().objectForKey(m_saveName);
    bool isNumber = false;
    const double scale = stored.toDouble(&isNumber);
    if (isNumber && std::isfinite(scale) && scale >= kMinimumScale && scale <= kMaximumScale)
        setScaleFactor(scale);
}
