#pragma once

#include <QPdfView>
#include <QString>

class QDoubleSpinBox;

// A PDF view that keeps its zoom: with a save name, every scale set on it is stored in the
// user defaults under that name, and a view given the name takes the stored scale. Scales
// stay within the scale menu's range; a stored value outside it (a damaged default) is
// ignored.
class ZYRPDFView : public QPdfView
{
    Q_OBJECT

public:
    static constexpr qreal kMinimumScale = 0.1;
    static constexpr qreal kMaximumScale = 16.0;

    explicit ZYRPDFView(QWidget *parent = nullptr);

    QString saveName() const { return m_saveName; }
    // Takes the name, then the scale stored under it, if any: a stored scale wins over one
    // set before.
    void setSaveName(const QString &name);

    qreal scaleFactor() const { return zoomFactor(); }
    // Shows the pages at the scale (bounded to the range; not a number is ignored) and,
    // with a save name, stores it.
    void setScaleFactor(qreal scale);
    // The control's value as the scale.
    void changeScaleFactor(const QDoubleSpinBox &control);

private:
    void refreshScaleFactor();

    QString m_saveName;
};
