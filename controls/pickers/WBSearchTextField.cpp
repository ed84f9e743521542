/*
 * Draws a search field from cap images and splits it into three zones: magnifier, text and cancel
 * button. The background is composed once per size into m_completeImage, and paintEvent() lays the
 * focus ring, the cancel image and then QLineEdit's own text over it. The grey scope title is the
 * line edit's placeholder, put up and taken down as the focus changes. The flag for the cancel
 * button drives the text margins, the cursor and the click zones together.
 */
#include "controls/pickers/WBSearchTextField.h"

#include "controls/shared/ImageLookup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

using namespace Qt::StringLiterals;

namespace {

// Name of the dynamic property that marks an action as a scope item; an action without it reads as
// false.
const char *const ScopeItemProperty = "searchPopupChanged";
constexpr int CapHeight = 22; // of the cap images (ControlImages)

} // namespace

WBSearchTextField::WBSearchTextField(QWidget *parent)
    : QLineEdit(parent)
{
    // The caps draw the field: no frame or background of its own.
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // The caps are light whatever the theme, so the text keeps dark colours with them.
    QPalette clear = palette();
    // QLineEdit paints after the caps, so an opaque base colour would cover them.
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Text, Qt::black);
    clear.setColor(QPalette::PlaceholderText, QColor(110, 110, 110));
    clear.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 110));
    // Selected text, white on a blue dark enough for it whatever the theme's selection.
    clear.setColor(QPalette::Highlight, QColor(30, 95, 180));
    clear.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(clear);
    // Without tracking, moves with no button pressed wouldn't arrive and the cursor couldn't
    // follow the zones.
    setMouseTracking(true);
    setMinimumHeight(CapHeight);
    updateTextFrame();
    composeBackground();
    displayGraySearchScopeIfAppropriate(true);
}

void WBSearchTextField::markScopeItem(QAction *action)
{
    action->setProperty(ScopeItemProperty, true);
}

bool WBSearchTextField::isScopeItem(const QAction *action)
{
    return action->property(ScopeItemProperty).toBool();
}

void WBSearchTextField::setScopeMenu(QMenu *menu)
{
    m_menu = menu;
    displayGraySearchScopeIfAppropriate(true);
}

void WBSearchTextField::displayGraySearchScopeIfAppropriate(bool display)
{
    if (!display) {
        if (m_displayGraySearchScope)
            removeGraySearchScope();
        return;
    }
    // A focused field shows no scope, so the focus flag must be up to date before this is called.
    if (!m_menu || m_displayFocus)
        return;
    const QList<QAction *> items = m_menu->actions();
    for (const QAction *item : items) {
        if (item->isEnabled() && item->isChecked() && isScopeItem(item)) {
            // Drawn as the placeholder, so the scope never becomes search text.
            setPlaceholderText(item->text().trimmed());
            break;
        }
    }
    // Set even if no item qualified: the flag tells that the field is in its scope state, not that
    // a title was found.
    m_displayGraySearchScope = true;
}

void WBSearchTextField::removeGraySearchScope()
{
    setPlaceholderText(QString());
    m_displayGraySearchScope = false;
}

QRect WBSearchTextField::textFrame() const
{
    // The text starts right of the magnifier. At width 200 it is 167 wide and leaves 8 on the
    // right; with the cancel button it is 156 wide and leaves 19.
    return QRect(25, 4, width() - (m_showCancelButtons ? 44 : 33), height() - 6);
}

void WBSearchTextField::updateTextFrame()
{
    const QRect frame = textFrame();
    // QRect's right() and bottom() are the last pixels inside, hence the extra 1. At height 22 the
    // frame runs from 4 to 19, which makes a bottom margin of 2.
    setTextMargins(frame.left(), frame.top(), width() - frame.right() - 1, height() - frame.bottom() - 1);
}

void WBSearchTextField::showCancelButton(bool show)
{
    if (show != m_showCancelButtons) {
        m_showCancelButtons = show;
        // The margins move the text frame; the edit and its selection go on.
        updateTextFrame();
        // The zone under a resting mouse may just have changed, and no move event will come to
        // tell.
        updateCursor(mapFromGlobal(QCursor::pos()));
        update();
    }
    // Outside the change test, so hiding a button that is already hidden still sends the signal.
    if (!show)
        Q_EMIT searchFieldCleared(this);
}

void WBSearchTextField::composeBackground()
{
    const QPixmap left = ImageLookup::imageNamed(u"LeftSearchCap"_s);
    const QPixmap middleImage = ImageLookup::imageNamed(u"MiddleSearch"_s);
    const QPixmap right = ImageLookup::imageNamed(u"RightSearchCap"_s);
    // At least 1 by 1, because a painter can't begin on a null pixmap.
    QPixmap image(size().expandedTo(QSize(1, 1)));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Centres the caps in a taller field: at height 30 they start at 4.
    const int top = (height() - CapHeight) / 2;
    painter.drawTiledPixmap(QRect(left.width(), top, width() - left.width() - right.width(), middleImage.height()), middleImage);
    painter.drawPixmap(0, top, left);
    painter.drawPixmap(width() - right.width(), top, right);
    const QPixmap glass = ImageLookup::imageNamed(u"SearchMagnifier"_s);
    painter.drawPixmap(4, top + (CapHeight - glass.height()) / 2, glass);
    m_completeImage = image;
}

void WBSearchTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    updateTextFrame();
    // The image is made for one size only, so each resize needs a new one.
    composeBackground();
}

void WBSearchTextField::focusInEvent(QFocusEvent *event)
{
    removeGraySearchScope();
    m_displayFocus = true;
    QLineEdit::focusInEvent(event);
    selectAll();
    update();
}

void WBSearchTextField::focusOutEvent(QFocusEvent *event)
{
    // Must come before the scope is put back, since displayGraySearchScopeIfAppropriate() does
    // nothing while this flag is set.
    m_displayFocus = false;
    QLineEdit::focusOutEvent(event);
    if (text().isEmpty())
        displayGraySearchScopeIfAppropriate(true);
    update();
}

bool WBSearchTextField::focusNextPrevChild(bool next)
{
    const bool moved = QLineEdit::focusNextPrevChild(next);
    // No other view took the focus: take it back with the text selected.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this || focus == window()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        selectAll();
    }
    // Reports the base class's result even when the focus was taken back.
    return moved;
}

void WBSearchTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Any connection to returnPressed counts as an action, whoever made it.
    const bool hasAction = isSignalConnected(QMetaMethod::fromSignal(&QLineEdit::returnPressed));
    QLineEdit::keyPressEvent(event);
    // Without an action the window may use the key (its default button).
    event->setAccepted(hasAction);
    // The next typed character then replaces the old search text.
    selectAll();
}

bool WBSearchTextField::event(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        // The scope menu opens from the magnifier only.
        event->accept();
        // Stops the event before QLineEdit can open its standard editing menu.
        return true;
    }
    return QLineEdit::event(event);
}

void WBSearchTextField::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (at.x() < MagnifierWidth) {
        setFocus(Qt::MouseFocusReason);
        selectAll();
        // popup() returns at once, so the choice arrives later through the menu's own signals.
        if (m_menu)
            m_menu->popup(mapToGlobal(QPoint(5, height() + 4)));
        return;
    }
    if (m_showCancelButtons && at.x() >= width() - CancelWidth) {
        // The order shows to listeners: searchFieldCleared() is sent while the old text is still
        // there, then clear() changes the text, and clearSearch() comes last with the field empty.
        showCancelButton(false);
        clear();
        Q_EMIT clearSearch(this);
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void WBSearchTextField::updateCursor(const QPoint &at)
{
    // Uses the same borders as mousePressEvent(): at width 200 with the button shown, the text
    // cursor covers x from 24 to 179. Change both together.
    const bool overText = at.x() >= MagnifierWidth && (!m_showCancelButtons || at.x() < width() - CancelWidth);
    setCursor(overText ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void WBSearchTextField::mouseMoveEvent(QMouseEvent *event)
{
    updateCursor(event->position().toPoint());
    QLineEdit::mouseMoveEvent(event);
}

void WBSearchTextField::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLineEdit::paintEvent() opens its own; two
        // painters can't be active on one widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(0, 0, m_completeImage);
        if (m_displayFocus && isActiveWindow()) {
            // The capsule's outline only: the focus ring around the rounded field.
            const qreal radius = (height() - 1) / 2.0;
            QPainterPath capsule;
            // Half a pixel inside the edge, with a radius of half the remaining height, so the
            // ends are semicircles: 10.5 at height 22.
            capsule.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawPath(capsule);
        }
        if (m_showCancelButtons) {
            const QPixmap stopImage = ImageLookup::imageNamed(u"stop.0"_s);
            painter.drawPixmap(QPointF(width() - 18, height() - 2.5 - stopImage.height()), stopImage);
        }
    }
    QLineEdit::paintEvent(event);
}
