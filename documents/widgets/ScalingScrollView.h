#pragma once

#include <QList>
#include <QScrollArea>

class QComboBox;

// A scroll area whose view is drawn at a scale the user picks from ten, from 10 % to
// 1600 %, in a pop-up beside it; the last scale picked in any such view is kept under
// "ScalingScrollViewScaleFactor". The owner draws its view at scaleFactorChanged().
class ScalingScrollView : public QScrollArea
{
    Q_OBJECT

public:
    static const QString ScaleFactorKey; // "ScalingScrollViewScaleFactor"
    static const QList<qreal> &scaleFactors();

    explicit ScalingScrollView(QWidget *parent = nullptr);

    qreal scaleFactor() const { return m_scaleFactor; }
    // With `adjustPopup`, the first factor not below 0.99 of the scale is chosen in the
    // pop-up and becomes the scale (16 past the last); without, the scale is taken as given.
    void setScaleFactor(qreal scale, bool adjustPopup);
    QComboBox *scalePopUpButton() const { return m_popUp; }
    // The stored scale, or 1, with the pop-up adjusted.
    void restoreScaleFactor();

Q_SIGNALS:
    void scaleFactorChanged(qreal scale);

private:
    void scalePopUpAction(int index);

    QComboBox *m_popUp;
    qreal m_scaleFactor = 1.0;
};
