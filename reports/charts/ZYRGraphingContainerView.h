#pragma once

#include "reports/charts/ZYRGraphingContainerViewDelegate.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

class QPainter;

// The base of the animated charts: a header band with a title and a subtitle, the place of
// a back button, the two animation durations kept in the user defaults, and the data source,
// held weakly: a source that goes away leaves the chart without one.
class ZYRGraphingContainerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal HeaderHeight = 28;
    static constexpr qreal SubHeaderHeight = 14;

    explicit ZYRGraphingContainerView(QWidget *parent = nullptr);
    ~ZYRGraphingContainerView() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    bool drawsHeader() const { return m_drawsHeader; }
    void setDrawsHeader(bool draws);

    ZYRGraphingContainerViewDelegate *delegate() const { return m_delegate; }
    virtual void setDelegate(ZYRGraphingContainerViewDelegate *delegate);

    QRectF headerRect() const;
    QRectF subHeaderRect() const;
    QRectF backButtonRect() const;
    // The picture of the back button; only its size enters the geometry.
    static QPixmap backButtonImage();

    // Seconds of the slice layout animations: the user default "layoutDuration", 0.5 written
    // there when absent.
    static double layoutDuration();
    // Seconds of turning over: 3 while Shift is held in the current event, else the user
    // default "flipAnimationDuration", 1 written there when absent.
    double flipAnimationDuration() const;

    // The next pass of the event loop asks the data source again; several requests before it
    // make one reload, with the animation of the last.
    virtual void reloadData() = 0;
    virtual void reloadDataNoAnimation() = 0;

protected:
    void drawHeader(QPainter &painter) const;
    bool event(QEvent *event) override;

private:
    QString m_title;
    QString m_subtitle = QStringLiteral("0");
    QFont m_titleFont;
    QFont m_subtitleFont;
    QColor m_titleColor = Qt::white;
    QColor m_subtitleColor = Qt::white;
    QColor m_backgroundColor = Qt::black;
    bool m_drawsHeader = true;
    QPointer<ZYRGraphingContainerViewDelegate> m_delegate;
    Qt::KeyboardModifiers m_currentModifiers;
};
