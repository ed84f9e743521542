/*
 * Lays out, draws and drives a frameless pop-up whose arrow marks a point of another window.
 * Changes that can move the layout go through redisplay(): updateGeometry() settles the side, the
 * frame and the arrow's shift, then updateBackground() derives the window mask from them. That
 * order matters, since the mask and the painting both build the outline from what the layout
 * stored. A pop-up opened by popUpInspector() does not take the keyboard, so an application-wide
 * event filter hands the marked window's keys to the field being edited.
 */
#include "controls/windows/ArrowPopupWindow.h"

#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUndoStack>

#include <memory>

namespace Geometry = ArrowPopupGeometry;

namespace {

// The window's invokable member of that signature, or -1.
int methodIndex(const QWidget *window, const char *signature)
{
    return window ? window->metaObject()->indexOfMethod(signature) : -1;
}

// The editable text field under a click inside `window`, or null.
QWidget *textFieldAt(QWidget *clicked, const QWidget *window)
{
    // The first widget on the way up that takes focus by a click decides alone: an enabled text
    // input is returned, while a focusable button gives null without its parents being tried.
    for (QWidget *widget = clicked; widget && widget != window; widget = widget->parentWidget()) {
        if (widget->focusPolicy() & Qt::ClickFocus)
            return widget->isEnabled() && widget->testAttribute(Qt::WA_InputMethodEnabled) ? widget : nullptr;
    }
    return nullptr;
}

} // namespace

ArrowPopupWindow::ArrowPopupWindow(QWidget *view, const QPointF &point, QWidget *window, int side, qreal distance)
    : m_view(view)
    , m_window(window)
    , m_point(point)
    , m_distance(distance)
{
    setUp();
    if (m_view)
        carry(m_view);
    m_side = resolvedSide(side);
    m_laidOut = true;
    updateGeometry();
    updateBackground();
}

ArrowPopupWindow::ArrowPopupWindow(const QRectF &contentRect, const QPointF &point, QWidget *window, int side, qreal distance)
    : m_window(window)
    , m_contentSize(contentRect.size())
    , m_point(point)
    , m_distance(distance)
{
    setUp();
    m_side = resolvedSide(side);
    setGeometry(contentRect.toRect());
}

ArrowPopupWindow::~ArrowPopupWindow()
{
    // A pane's inspector view outlives the pop-ups that show it.
    if (m_view && m_viewOwner && m_view->parentWidget() == this)
        m_view->setParent(m_viewOwner);
}

void ArrowPopupWindow::carry(QWidget *view)
{
    // Taken over from a pop-up that is closing: the view still belongs to its pane.
    const auto *previous = qobject_cast<ArrowPopupWindow *>(view->parentWidget());
    m_viewOwner = previous ? previous->m_viewOwner.data() : view->parentWidget();
    // The owner has to be read before this call replaces the parent. Reparenting also hides a
    // widget, hence the show() that follows.
    view->setParent(this);
    view->show();
}

void ArrowPopupWindow::setUp()
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(1.0);
    m_fill = QBrush(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.75f));

    auto *close = new QAction(this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &ArrowPopupWindow::performClose);
    addAction(close);
}

ArrowPopupWindow *ArrowPopupWindow::popUpInspector(QWidget *view, const QPointF &point, QWidget *mainWindow)
{
    ChildWindows &children = ChildWindows::ofMainWindow();
    children.closeChildWindows();
    auto *popup = new ArrowPopupWindow(view, point, mainWindow, Side::Automatic, 10.0);
    // The pop-up deletes itself on closing, so the returned pointer must not be used after that.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->m_paletteColours = true;
    popup->takeColoursFromPalette();
    popup->setBorderWidth(1);
    popup->setParentWindow(mainWindow);
    children.addChildWindow(popup);
    // The list that opened it keeps the keyboard, also when the pop-up is clicked: the
    // lists hand keys to their window while it has child windows. The pop-up's own fields
    // and close shortcut get theirs from the window's key events instead.
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // The filter sees the events of the whole application. Qt drops it when the pop-up is
    // destroyed, so it is not removed by hand.
    qApp->installEventFilter(popup);
    popup->show();
    popup->raise();
    return popup;
}

void ArrowPopupWindow::setMainContentView(QWidget *view)
{
    // The first view stays: a later one, or null, is ignored. An accepted view keeps its size and
    // only moves to the frame known so far.
    if (m_view || !view)
        return;
    m_view = view;
    carry(m_view);
    m_view->move(m_viewFrame.topLeft().toPoint());
}

QSizeF ArrowPopupWindow::viewSize() const
{
    return m_view ? QSizeF(m_view->size()) : m_contentSize;
}

int ArrowPopupWindow::resolvedSide(int side) const
{
    // Sides 0 to 11 are taken as given; Automatic and values out of range are resolved by fit.
    if (side >= Side::LeftOfPoint && side < Side::Automatic)
        return side;
    const QScreen *screen = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRectF available = screen ? QRectF(screen->availableGeometry()) : QRectF();
    // Without a window the available area stands in for the parent's frame. A top-level window
    // counts with its title bar and borders, an embedded widget only with its own rectangle.
    QRectF parentFrame = available;
    if (m_window)
        parentFrame = m_window->isWindow() ? QRectF(m_window->frameGeometry()) : QRectF(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
    const QPointF onScreen = m_window ? m_window->mapToGlobal(m_point) : m_point;
    return Geometry::bestSide(m_shape, viewSize(), onScreen, m_distance, available, parentFrame);
}

void ArrowPopupWindow::takeColoursFromPalette()
{
    // The main window's colour inside, and an edge that sets it off from the window
    // behind, since there may be no compositor to draw a shadow.
    const QColor window = palette().color(QPalette::Window);
    // Both setters return early when nothing changes. The edge moves away from the fill's
    // lightness: a light grey of 240 gets an edge of about 126 (240 / 1.9), a dark grey of 40 one
    // of 100 (40 * 2.5).
    setBackgroundColor(window);
    setBorderColor(window.lightnessF() >= 0.5 ? window.darker(190) : window.lighter(250));
}

void ArrowPopupWindow::setBorderColor(const QColor &color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    updateBackground();
}

void ArrowPopupWindow::setBorderWidth(qreal width)
{
    width = std::min(width, m_shape.viewMargin);
    if (width == m_shape.borderWidth)
        return;
    m_shape.borderWidth = width;
    updateBackground();
}

void ArrowPopupWindow::setBackgroundColor(const QColor &color)
{
    // An image brush has a colour too, so equal colours mean "no change" only for a solid fill;
    // without the style test a colour could fail to replace an image.
    if (m_fill.style() == Qt::SolidPattern && color == m_fill.color())
        return;
    m_fill = QBrush(color);
    updateBackground();
}

void ArrowPopupWindow::setBackgroundImage(const QPixmap &image)
{
    if (image.isNull())
        return;
    m_fill = QBrush(image);
    updateBackground();
}

void ArrowPopupWindow::setViewMargin(qreal margin)
{
    margin = std::max<qreal>(0, margin);
    if (margin == m_shape.viewMargin)
        return;
    m_shape.viewMargin = margin;
    // The calls chain: the margin limits the radius again, setCornerRadius() then limits the
    // arrow's width, and setArrowBaseWidth() does the one redisplay() for all three.
    setCornerRadius(m_shape.cornerRadius);
}

void ArrowPopupWindow::setCornerRadius(qreal radius)
{
    m_shape.cornerRadius = Geometry::limitedCornerRadius(m_shape, viewSize(), radius);
    setArrowBaseWidth(m_shape.arrowBaseWidth);
}

void ArrowPopupWindow::setArrowBaseWidth(qreal width)
{
    m_shape.arrowBaseWidth = Geometry::limitedArrowBaseWidth(m_shape, viewSize(), width);
    redisplay();
}

void ArrowPopupWindow::setArrowHeight(qreal height)
{
    if (height == m_shape.arrowHeight)
        return;
    m_shape.arrowHeight = height;
    redisplay();
}

void ArrowPopupWindow::setHasArrow(bool hasArrow)
{
    if (hasArrow == m_shape.hasArrow)
        return;
    m_shape.hasArrow = hasArrow;
    updateBackground();
}

void ArrowPopupWindow::setDrawsRoundCornerBesideArrow(bool rounded)
{
    if (rounded == m_shape.drawsRoundCornerBesideArrow)
        return;
    m_shape.drawsRoundCornerBesideArrow = rounded;
    redisplay();
}

void ArrowPopupWindow::setPoint(const QPointF &point, int side)
{
    m_point = point;
    // Resolving an automatic side reads m_point, so the new point must be stored first.
    m_side = resolvedSide(side);
    setUpdatesEnabled(false);
    redisplay();
    setUpdatesEnabled(true);
}

void ArrowPopupWindow::setParentWindow(QWidget *window)
{
    // The flags are passed along because setParent() with the parent alone would turn the pop-up
    // into an embedded child widget. The ParentChange event that follows lets event() adopt the
    // new window.
    if (window != parentWidget())
        setParent(window, windowFlags());
}

void ArrowPopupWindow::performClose()
{
    if (!m_window) {
        close();
        return;
    }
    // A window with an invokable performClose() handles the command itself; another one gets a
    // plain close(). The direct connection runs the method before this function returns.
    if (methodIndex(m_window, "performClose()") >= 0)
        QMetaObject::invokeMethod(m_window, "performClose", Qt::DirectConnection);
    else
        m_window->close();
}

bool ArrowPopupWindow::validateMenuItem(QAction *item)
{
    // The item's own state is the answer unless the window's method overwrites it. A null item
    // starts as invalid.
    bool valid = item && item->isEnabled();
    if (m_window && methodIndex(m_window, "validateMenuItem(QAction*)") >= 0)
        QMetaObject::invokeMethod(m_window, "validateMenuItem", Qt::DirectConnection, Q_RETURN_ARG(bool, valid), Q_ARG(QAction *, item));
    return valid;
}

QUndoStack *ArrowPopupWindow::undoStack() const
{
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    QUndoStack *stack = nullptr;
    if (methodIndex(parent, "undoStack()") >= 0)
        QMetaObject::invokeMethod(parent, "undoStack", Qt::DirectConnection, Q_RETURN_ARG(QUndoStack *, stack));
    // A parent without the method and a parent that answers null both lead to the shared stack.
    return stack ? stack : &sharedUndoStack();
}

bool ArrowPopupWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the event go on to its receiver, true swallows it. Clicks are only
    // watched, to start or end editing; keys may be consumed by forwardKey().
    auto *receiver = qobject_cast<QWidget *>(watched);
    if (!receiver || !isVisible() || !m_window)
        return false;
    const QWidget *keyWindow = m_window->window();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (receiver->window() == this) {
            QWidget *field = textFieldAt(receiver, this);
            // The old field loses its focus before the new one gains it, and another click in the
            // same field sends nothing. The focus events are sent by hand because a window that is
            // never activated gets none from Qt.
            if (field != m_editedField) {
                endEditing(Qt::MouseFocusReason);
                m_editedField = field;
                if (field) {
                    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
                    QCoreApplication::sendEvent(field, &focusIn);
                }
            }
        } else if (receiver->window() == keyWindow) {
            endEditing(Qt::MouseFocusReason);
        }
        return false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        // The copies that forwardKey() sends pass through this filter again, but their receiver
        // lies in the pop-up and not in the key window, so they are not forwarded twice.
        return receiver->window() == keyWindow && forwardKey(event);
    default:
        return false;
    }
}

bool ArrowPopupWindow::forwardKey(QEvent *event)
{
    // Apart from input method events, the filter passes only key events here, which makes the cast
    // valid.
    auto *key = event->type() == QEvent::InputMethod ? nullptr : static_cast<QKeyEvent *>(event);
    // The pop-up's close shortcut cannot fire in a window that is never active.
    if (key && key->matches(QKeySequence::Close)) {
        // Taking the ShortcutOverride keeps the marked window's own close shortcut from firing, so
        // the key comes back as a KeyPress, and that one closes the pop-up. The release goes on to
        // its receiver.
        if (key->type() == QEvent::KeyPress)
            close();
        event->accept();
        return key->type() != QEvent::KeyRelease;
    }
    if (!m_editedField)
        return false;
    if (key && key->type() == QEvent::KeyPress && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        endEditing(key->key() == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const std::unique_ptr<QEvent> copy(event->clone());
    // A ShortcutOverride starts unaccepted, so the field must claim it; other events start
    // accepted. The field's answer is copied to the original, so an override it leaves unclaimed
    // can still trigger a shortcut of the window.
    copy->setAccepted(event->type() != QEvent::ShortcutOverride);
    QCoreApplication::sendEvent(m_editedField, copy.get());
    event->setAccepted(copy->isAccepted());
    // Return, Enter and Escape end the editing only after the field has received them, so it can
    // still act on them.
    if (key && key->type() == QEvent::KeyPress) {
        const int code = key->key();
        if (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Escape)
            endEditing(Qt::OtherFocusReason);
    }
    // Keys the field ignored are swallowed too; otherwise typing could also steer the list.
    return true;
}

void ArrowPopupWindow::endEditing(Qt::FocusReason reason)
{
    const QPointer<QWidget> field = m_editedField;
    // Cleared before the event goes out, so that code run by the focus loss already finds no
    // edited field. The local guarded pointer still reaches the old one.
    m_editedField = nullptr;
    if (field) {
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(field, &focusOut);
    }
}

bool ArrowPopupWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Hide)
        endEditing(Qt::OtherFocusReason);
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange && m_paletteColours)
        takeColoursFromPalette();
    // A new parent becomes the marked window, and m_point is read in its coordinates from then on.
    // Losing the parent keeps the previous window.
    if (event->type() == QEvent::ParentChange && parentWidget() && parentWidget() != m_window) {
        m_window = parentWidget();
        redisplay();
    }
    return handled;
}

void ArrowPopupWindow::redisplay()
{
    // setGeometry() on a visible window leads to resizeEvent(), which calls this method again; the
    // flag ends that recursion.
    if (m_resizing)
        return;
    m_resizing = true;
    m_laidOut = true;
    setUpdatesEnabled(false);
    updateGeometry();
    updateBackground();
    setUpdatesEnabled(true);
    m_resizing = false;
}

void ArrowPopupWindow::updateGeometry()
{
    const QPointF onScreen = m_window ? m_window->mapToGlobal(m_point) : m_point;
    // Null when the point lies on no screen; the marked window's screen is used then.
    const QScreen *screen = QGuiApplication::screenAt(onScreen.toPoint());
    if (!screen)
        screen = m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    // Near a screen edge the side alone can leave the window partly off screen: it moves
    // inside the available area of the screen it opens on, and its arrow slides along its
    // edge by as much, so that the tip stays at the point. How far the tip still misses it
    // where the arrow cannot follow (a corner in the way, or the window moved off its point).
    struct Placed
    {
        int side;
        Geometry::Layout layout;
        QRect frame;
        qreal shift;
        qreal miss;
    };
    // Works out one side as a candidate and stores nothing in the window, so sides can be compared
    // before one is applied.
    const auto place = [&](int side) {
        const Geometry::Layout laidOut = Geometry::layout(m_shape, viewSize(), side);
        const QPointF origin = Geometry::windowOrigin(side, onScreen, laidOut.windowSize, Geometry::arrowInset(m_shape), m_distance);
        QRect frame(origin.toPoint(), laidOut.windowSize.toSize());
        if (screen) {
            const QRect available = screen->availableGeometry();
            // QRect::right() is the last pixel inside, hence the + 1. With an available area from
            // 0 to 1919 and a width of 300, a left of 1700 becomes 1620. A window 2000 wide would
            // give an upper bound of -80; std::max raises it to 0, because std::clamp needs
            // ordered bounds, and the left edge stays visible.
            frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
            frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
        }
        const QPoint moved = frame.topLeft() - origin.toPoint();
        const Geometry::Edge edge = Geometry::arrowEdge(side);
        const bool horizontal = edge == Geometry::Edge::Top || edge == Geometry::Edge::Bottom;
        const qreal along = horizontal ? moved.x() : moved.y();
        const qreal across = horizontal ? moved.y() : moved.x();
        // The arrow slides against the window's move. A window below its point that was moved by
        // -80 in x asks for a shift of 80: if the edge allows it the miss is 0, if it allows only
        // 60 the miss is 20. A move across the edge cannot be made up and counts in full.
        const qreal shift = Geometry::limitedArrowShift(m_shape, laidOut.viewFrame, side, -along);
        return Placed{side, laidOut, frame, shift, std::abs(shift + along) + std::abs(across)};
    };
    Placed best = place(m_side);
    // Where the arrow cannot reach the point, the next side whose arrow can is taken.
    for (int side = 1; best.miss > 0.5 && m_shape.hasArrow && side < Side::Automatic; ++side) {
        // Wraps around, so all the other sides can get a turn: from 10 come 11, 0, 1 and so on up
        // to 9. On equal misses the earlier one stays.
        const Placed other = place((m_side + side) % Side::Automatic);
        if (other.miss < best.miss)
            best = other;
    }
    // The side found replaces the one asked for, so the next layout starts its search here.
    m_side = best.side;
    m_shape.arrowShift = best.shift;
    m_viewFrame = best.layout.viewFrame;
    setGeometry(best.frame);
    if (m_view)
        m_view->setGeometry(m_viewFrame.toRect());
}

void ArrowPopupWindow::updateBackground()
{
    // Without a compositing manager the clear parts would show black: the window system
    // gets the outline as the window's shape too.
    setMask(shapeRegion());
    if (isVisible())
        update();
}

QRegion ArrowPopupWindow::shapeRegion() const
{
    const QPainterPath outline = Geometry::backgroundPath(m_shape, m_viewFrame, m_side);
    // A mask consists of whole pixels, so the curves are flattened and the corners rounded to
    // integers.
    return QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill);
}

void ArrowPopupWindow::paintShape(QPainter &painter) const
{
    const QPainterPath path = Geometry::backgroundPath(m_shape, m_viewFrame, m_side);
    // Without a compositor every pixel of the window's shape shows as painted, so the
    // pixels the smooth outline only grazes get the edge's colour, never see-through.
    painter.setClipRegion(shapeRegion());
    painter.fillRect(QRect(QPoint(0, 0), size()), m_borderColor);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip narrows only now: the flat fill above had to reach every pixel of the mask, while
    // the fill and the stroke below must end at the smooth outline.
    painter.setClipPath(path, Qt::IntersectClip);
    painter.fillPath(path, m_fill);
    // Half the stroke falls outside the clip: the visible outline is the border width.
    if (m_shape.borderWidth > 0)
        painter.strokePath(path, QPen(m_borderColor, 2 * m_shape.borderWidth));
}

QImage ArrowPopupWindow::backgroundImage() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintShape(painter);
    return image;
}

void ArrowPopupWindow::paintEvent(QPaintEvent *)
{
    if (!m_laidOut)
        return;
    QPainter painter(this);
    paintShape(painter);
}

void ArrowPopupWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size follows from the view and the shape, so a resize from outside is answered with a
    // fresh layout.
    redisplay();
}

void ArrowPopupWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_willMovePoint = pos();
    // The cursor's place inside the window, kept constant during the drag so that the window does
    // not jump to the cursor.
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void ArrowPopupWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint origin = event->globalPosition().toPoint() - m_dragOffset;
    move(origin);
    // A later re-layout keeps the window where the user dragged it.
    m_point += QPointF(origin - m_willMovePoint);
    // Each move adds only the step since the last one. A window dragged from x 100 to 120 and then
    // to 125 shifts the point by 20 and then by 5.
    m_willMovePoint = origin;
}

void ArrowPopupWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
