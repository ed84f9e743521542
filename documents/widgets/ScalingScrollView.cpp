/*
 * Puts a pop-up of scales beside the horizontal scroll bar and keeps the chosen scale as one
 * number, drawing nothing itself. A pick in the pop-up sets the scale as it stands and stores it
 * in the user defaults. restoreScaleFactor() reads that value back and snaps it to the list. Both
 * go through setScaleFactor(), which emits the signal.
 */
#include "documents/widgets/ScalingScrollView.h"

#include "foundation/settings/Defaults.h"

#include <QComboBox>
#include <QScrollBar>

using namespace Qt::StringLiterals;

const QString ScalingScrollView::ScaleFactorKey = u"ScalingScrollViewScaleFactor"_s;

const QList<qreal> &ScalingScrollView::scaleFactors()
{
    static const QList<qreal> factors{0.1, 0.25, 0.5, 0.75, 1.0, 1.28, 2.0, 4.0, 8.0, 16.0};
    return factors;
}

ScalingScrollView::ScalingScrollView(QWidget *parent)
    : QScrollArea(parent)
    , m_popUp(new QComboBox(this))
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    for (const qreal factor : scaleFactors())
        m_popUp->addItem(tr("%1%").arg(qRound(factor * 100)), factor);
    // Index 4 is the factor 1.0, the initial m_scaleFactor; a factor added before it moves this
    // index.
    m_popUp->setCurrentIndex(4);
    m_popUp->setFocusPolicy(Qt::NoFocus);
    QFont small = m_popUp->font();
    small.setPointSize(10);
    m_popUp->setFont(small);
    // Beside the horizontal scroller, as the scale of what it scrolls.
    addScrollBarWidget(m_popUp, Qt::AlignLeft);
    // The pop-up shares the scroll bar's row and would vanish with it when the content fits.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // activated() comes from the user's picks, not from setCurrentIndex(), so adjusting the pop-up
    // does not store a scale.
    connect(m_popUp, &QComboBox::activated, this, &ScalingScrollView::scalePopUpAction);
}

void ScalingScrollView::setScaleFactor(qreal scale, bool adjustPopup)
{
    if (scale == m_scaleFactor)
        return;
    if (adjustPopup) {
        const QList<qreal> &factors = scaleFactors();
        qsizetype chosen = factors.size() - 1;
        for (qsizetype i = 0; i < factors.size(); ++i) {
            // A scale of 1.29 gives 1.2771 and takes 1.28; 1.3 gives 1.287 and goes on to 2.0.
            if (0.99 * scale <= factors.at(i)) {
                chosen = i;
                break;
            }
        }
        m_popUp->setCurrentIndex(int(chosen));
        scale = factors.at(chosen);
    }
    m_scaleFactor = scale;
    Q_EMIT scaleFactorChanged(m_scaleFactor);
}

void ScalingScrollView::restoreScaleFactor()
{
    const QVariant stored = Defaults::standard().objectForKey(ScaleFactorKey);
    bool number = false;
    const double scale = stored.toDouble(&number);
    setScaleFactor(number && scale > 0 ? scale : 1.0, true);
}

void ScalingScrollView::scalePopUpAction(int index)
{
    const qreal factor = m_popUp->itemData(index).toDouble();
    if (!(factor > 0))
        return;
    setScaleFactor(factor, false);
    Defaults::standard().setValue(ScaleFactorKey, factor);
}
