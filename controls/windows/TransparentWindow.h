#pragma once

#include <QPoint>
#include <QWidget>

// A frameless, see-through window above ordinary windows that the user drags by any
// point of its content.
class TransparentWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TransparentWindow(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    // Where the drag began, relative to the window's origin.
    QPoint initialLocation() const { return m_initialLocation; }

    // The window origin for a drag: the pointer less the initial location, but never so
    // high that the top edge rises above the screen's usable top (below its panels).
    static QPoint draggedOrigin(const QPoint &pointer, const QPoint &initialLocation, const QRect &screen, int menuBarHeight);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_initialLocation;
};
