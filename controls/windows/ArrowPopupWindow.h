#pragma once

#include "controls/windows/ArrowPopupGeometry.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QWidget>

class QAction;
class QUndoStack;

// The pop-up inspector window: a borderless, translucent window with rounded corners and
// an arrow that points at a point of another window. It lays itself out around the view
// it carries, on the side of the point it is given (or the one that fits best), and keeps
// its point when the user drags it. Main thread only.
class ArrowPopupWindow : public QWidget
{
    Q_OBJECT

public:
    using Side = ArrowPopupGeometry::Side;

    // Carries `view` and points at `point`, given in the coordinates of `window`, or of
    // the screen when `window` is null. A view with a parent goes back to it when the
    // window is destroyed; a view without one is destroyed with the window.
    ArrowPopupWindow(QWidget *view, const QPointF &point, QWidget *window = nullptr, int side = Side::Automatic, qreal distance = 0);
    // Without a view: the content has the given size. Nothing is laid out until the
    // first change. The form an interface file uses passes only the rectangle.
    explicit ArrowPopupWindow(const QRectF &contentRect, const QPointF &point = {}, QWidget *window = nullptr, int side = Side::Automatic,
                              qreal distance = 10.0);
    ~ArrowPopupWindow() override;

    // The inspector of a pane: closes the main window's other child windows, then shows
    // `view` in a new pop-up beside `point` (in `mainWindow`'s coordinates) with the
    // window background of the palette, as a child window of the main window, in front.
    // It takes no keyboard: the list keeps it, and while one of the pop-up's text fields is
    // being edited the keys its window gets go to that field; Ctrl+W closes the pop-up.
    static ArrowPopupWindow *popUpInspector(QWidget *view, const QPointF &point, QWidget *mainWindow);

    // The interface file's view: carried from now on when no view is (no re-layout).
    void setMainContentView(QWidget *view);
    QWidget *view() const { return m_view; }
    QWidget *attachedWindow() const { return m_window; }
    QPointF point() const { return m_point; }
    int side() const { return m_side; }
    qreal distance() const { return m_distance; }
    QRectF viewFrame() const { return m_viewFrame; }

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_shape.borderWidth; }
    void setBorderWidth(qreal width); // at most the view margin

    QColor windowBackgroundColor() const { return m_fill.color(); }
    void setBackgroundColor(const QColor &color);
    // The fill becomes the image, tiled; a null image changes nothing.
    void setBackgroundImage(const QPixmap &image);

    qreal viewMargin() const { return m_shape.viewMargin; }
    void setViewMargin(qreal margin);
    qreal cornerRadius() const { return m_shape.cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal arrowBaseWidth() const { return m_shape.arrowBaseWidth; }
    void setArrowBaseWidth(qreal width);
    qreal arrowHeight() const { return m_shape.arrowHeight; }
    void setArrowHeight(qreal height);
    bool hasArrow() const { return m_shape.hasArrow; }
    void setHasArrow(bool hasArrow);
    bool drawsRoundCornerBesideArrow() const { return m_shape.drawsRoundCornerBesideArrow; }
    void setDrawsRoundCornerBesideArrow(bool rounded);

    // Points the window at another point, on another side (Automatic is resolved at once).
    void setPoint(const QPointF &point, int side);

    // The window becomes a child window of `window`, whose point it then marks.
    void setParentWindow(QWidget *window);

    // A close command acts on the window the pop-up points into, when there is one; so do
    // menu validations (the window answers an invokable validateMenuItem(QAction*)).
    void performClose();
    bool validateMenuItem(QAction *item);

    // The undo stack of the window this one is a child of: its invokable undoStack(), or
    // the main window's shared stack. Null for a window of its own.
    QUndoStack *undoStack() const;

    // The window's look: the outline filled and stroked, clear outside it.
    QImage backgroundImage() const;

    // The text field that gets the keys of the list's window, or null.
    QWidget *editedField() const { return m_editedField; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
    void carry(QWidget *view);
    QSizeF viewSize() const;
    int resolvedSide(int side) const;
    void redisplay();
    void updateGeometry();
    void updateBackground();
    void paintShape(QPainter &painter) const;
    // The inside in the palette's window colour, the edge set off from it.
    void takeColoursFromPalette();
    // The outline as the window system's shape of the window.
    QRegion shapeRegion() const;
    bool forwardKey(QEvent *event);
    void endEditing(Qt::FocusReason reason);

    ArrowPopupGeometry::Shape m_shape;
    QColor m_borderColor = Qt::white;
    QBrush m_fill;
    // The colours follow the palette, also when it changes while the window is up.
    bool m_paletteColours = false;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_viewOwner;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_editedField;
    QSizeF m_contentSize; // without a view
    QPointF m_point;
    QPoint m_willMovePoint;
    QPoint m_dragOffset;
    bool m_dragging = false;
    int m_side = Side::Automatic;
    qreal m_distance = 0;
    QRectF m_viewFrame;
    bool m_resizing = false;
    bool m_laidOut = false;
};
