#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>

// A rounded display box showing its title in large red fixed-pitch digits, shrunk to
// fit the box both ways, over a dark gradient or a plain background.
class ZYRDigitalBox : public QFrame
{
    Q_OBJECT

public:
    explicit ZYRDigitalBox(QWidget *parent = nullptr);

    // Border 2, light grey border, white title, gradient from grey 0.22 (bottom) to 0.2
    // (top), background white 0.9, bold small title font, not selected, gradient on.
    void setDefaults();

    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    QColor gradientStartColor() const { return m_gradientStartColor; }
    void setGradientStartColor(const QColor &color);
    QColor gradientEndColor() const { return m_gradientEndColor; }
    void setGradientEndColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QFont titleFont() const { return m_titleFont; }
    bool drawsFullTitleBar() const { return m_drawsFullTitleBar; }
    void setDrawsFullTitleBar(bool draws);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool drawsGradientBackground() const { return m_drawsGradientBackground; }
    void setDrawsGradientBackground(bool draws);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // The text shown: "no selection" for the title "nil".
    QString displayedTitle() const;

    // The digital font: the fixed-pitch font at 30 points.
    static QFont digitalFont();
    // The point size at which text measuring `textSize` in the digital font fits
    // `bounds` in both directions, with a fifth to spare.
    static qreal fittedPointSize(const QSizeF &textSize, const QSizeF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_borderWidth = 2;
    QColor m_borderColor;
    QColor m_titleColor;
    QColor m_gradientStartColor;
    QColor m_gradientEndColor;
    QColor m_backgroundColor;
    QFont m_titleFont;
    bool m_drawsFullTitleBar = false;
    bool m_selected = false;
    bool m_drawsGradientBackground = true;
    QString m_title;
};
