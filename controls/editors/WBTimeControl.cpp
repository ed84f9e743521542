/*
 * Draws one or two value cells and lets the user edit them in a single line edit laid over the
 * chosen cell. A press leads to editCell(); Tab, Return or loss of focus leads to endEditing(),
 * which has the rules judge the text, passes an accepted value through writeValue() and
 * sendValue() to the controller and then takes the step that fits the movement. m_selected is the
 * cell the stepper works on, and m_editing tells whether the line edit is open on it. A cell can
 * be selected without being edited, but an open edit needs a selected cell.
 */
#include "controls/editors/WBTimeControl.h"

#include "controls/cells/RaisedCell.h"
#include "controls/editors/FilteredEntry.h"
#include "controls/shared/StopEditing.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QSpinBox>

#include <cmath>

using namespace Qt::StringLiterals;

WBTimeControl::WBTimeControl(QWidget *parent)
    : WBTimeControl(ValueCellRules::Kind::Time, parent)
{
}

WBTimeControl::WBTimeControl(ValueCellRules::Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_rules(kind)
    , m_currentDate(QDateTime::currentDateTime())
{
    m_cellText = {u"00"_s, u"00"_s};
    setFocusPolicy(Qt::ClickFocus);
    QFont font = this->font();
    font.setPointSize(12);
    setFont(font);
    auto *editor = new FilteredEntry<QLineEdit>(this);
    editor->setFilter(
        [this](const QString &text, int start, int length, const QString &replacement) { return allowsChange(text, start, length, replacement); });
    m_editor = editor;
    m_editor->setFrame(false);
    m_editor->setFont(font);
    m_editor->setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->hide();
    m_editor->installEventFilter(this);
    // The edit is closed before the selection is cleared, because m_selected serves as an array
    // index while m_editing is set. The typed text is dropped, not committed.
    StopEditing::observe(this, this, [this] {
        editOff();
        setSelected(-1);
    });
}

WBTimeControl::~WBTimeControl() = default;

// Only the enabled state is set here; the range and value are loaded by the next setSelected()
// that names a cell.
void WBTimeControl::setStepper(QSpinBox *stepper)
{
    m_stepper = stepper;
    if (m_stepper)
        m_stepper->setEnabled(m_selected >= 0);
}

void WBTimeControl::layoutCells(const QSizeF &size)
{
    // Cells sit 3 points below the top and leave 9 below them for the raised look.
    const qreal w = size.width(), h = size.height() - 12;
    // At a width of 99.5, c is 5 + 90 / 3 = 35: the cells span x 3.5 to 38.5 and 41.5 to 76.5, and
    // the colon is centred between 35.5 and 40.5.
    const qreal c = 5 + (w - 9.5) / 3;
    m_rects[0] = QRectF(3.5, 3, c, h);
    m_rects[1] = QRectF(3.5 + c + 3, 3, c, h);
    m_colonRect = QRectF(c + 0.5, 3, 5, h);
}

void WBTimeControl::resizeEvent(QResizeEvent *)
{
    layoutCells(size());
    if (m_editing)
        m_editor->setGeometry(m_rects[m_selected].toRect());
}

// Events that show no time put the whole part of their quantity in cell 0, so 2.75 shows as 2 and
// a negative quantity as 0; the cap of 1e9 keeps the conversion to int in range. With
// `resetStepper`, updateTime() also reloads the stepper's range and value.
void WBTimeControl::setCurrentEvent(const std::optional<ValueCellRules::Event> &event, bool resetStepper)
{
    m_currentEvent = event;
    m_minute = event ? event->minutes : 0;
    if (!event)
        m_hour = 0;
    else if (ValueCellRules::showsTime(event->type))
        m_hour = event->hours;
    else
        m_hour = event->quantity > 0 ? int(std::trunc(std::min(event->quantity, 1e9))) : 0;
    if (resetStepper) {
        updateTime();
        return;
    }
    // The cells show the event's values whatever the stepper does, so that the stored time
    // shows from the first selection on.
    showCellValues();
    update();
}

void WBTimeControl::updateTime()
{
    showCellValues();
    setSelected(m_selected);
}

void WBTimeControl::showCellValues()
{
    m_cellText[0] = m_rules.cellText(cellValue(0));
    if (m_rules.numberOfCells() > 1)
        m_cellText[1] = m_rules.cellText(cellValue(1));
}

double WBTimeControl::cellValue(int cell) const
{
    return cell == 0 ? m_hour : m_minute;
}

// A cell of -1 selects nothing and disables the stepper. The range is set before the value because
// QSpinBox clamps a value to its current range, and signals are blocked so that loading a cell
// does not look like a step by the user. An open edit is not closed here.
void WBTimeControl::setSelected(int cell)
{
    m_selected = cell;
    if (m_stepper) {
        m_stepper->setEnabled(cell >= 0);
        if (cell >= 0) {
            const QSignalBlocker blocker(m_stepper);
            m_stepper->setMinimum(0);
            m_stepper->setMaximum(int(cellLimit(cell)));
            m_stepper->setValue(int(cellValue(cell)));
            m_stepperMidValue = cellValue(cell);
        }
    }
    update();
}

void WBTimeControl::setStepperValue(double value)
{
    if (!m_stepper)
        return;
    const QSignalBlocker blocker(m_stepper);
    m_stepper->setValue(int(value));
}

void WBTimeControl::setCellText(int cell, const QString &text)
{
    m_cellText[cell] = text;
    update();
}

void WBTimeControl::setCellsEnabled(bool enabled)
{
    m_cellsEnabled = enabled;
    update();
}

QColor WBTimeControl::editingFrameColor()
{
    return Qt::blue;
}

// 7 hours and 5 minutes give "07:05". Two digits are a minimum, so 120 hours give "120:05".
QString WBTimeControl::time() const
{
    return u"%1:%2"_s.arg(m_hour, 2, 10, QLatin1Char('0')).arg(m_minute, 2, 10, QLatin1Char('0'));
}

// A new date drops an open edit and rebuilds the texts from m_hour and m_minute, which the date
// itself does not change.
void WBTimeControl::setDate(const QDateTime &date)
{
    if (date == m_currentDate)
        return;
    m_currentDate = date;
    editOff();
    m_cellText[0] = m_rules.cellText(m_hour);
    m_cellText[1] = m_rules.cellText(m_minute);
    update();
}

// The clamp keeps the QTime valid: 75 becomes 59 and -1 becomes 0. Milliseconds are reset to zero.
void WBTimeControl::setSecond(int second)
{
    const QTime t = m_currentDate.time();
    m_currentDate.setTime(QTime(t.hour(), t.minute(), std::clamp(second, 0, 59)));
}

// The selection is read again first, so the answer rests on the controller's present event.
// Without a controller, the event already held counts.
bool WBTimeControl::mayEditCell(int cell)
{
    if (m_controller)
        m_currentEvent = m_controller->selectedJobEvent();
    return ValueCellRules::editsCell(m_currentEvent ? std::optional<int>(m_currentEvent->type) : std::nullopt, cell);
}

// m_selected and m_editing are set before the line edit is shown and focused, so events raised by
// those calls already find the edit open on this cell. The closing setSelected() loads the stepper
// for it.
void WBTimeControl::editCell(int cell)
{
    if (cell < 0 || cell >= m_rules.numberOfCells() || !m_cellsEnabled || !mayEditCell(cell))
        return;
    m_selected = cell;
    m_editor->setGeometry(m_rects[cell].toRect());
    m_editor->setAlignment(cellAlignment());
    m_editor->setText(m_cellText[cell]);
    m_editor->selectAll();
    m_editing = true;
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    setSelected(cell);
}

void WBTimeControl::editOff()
{
    if (!m_editing)
        return;
    // This comes before hide(): hiding a focused widget sends it a FocusOut, which eventFilter()
    // would otherwise take as the end of the edit and commit.
    m_editing = false;
    m_editor->hide();
    update();
}

// Needs a selected cell. On refusal nothing is touched, so the cell shows its old text again once
// the line edit is hidden.
bool WBTimeControl::acceptNewValueInSelectedCell()
{
    const std::optional<double> value = m_rules.acceptedValue(m_selected, m_editor->text(), cellValue(m_selected));
    if (!value)
        return false;
    m_cellText[m_selected] = m_rules.cellText(*value);
    writeValue(m_selected, *value);
    return true;
}

// Accepted edits, setHour() and setMinute() meet here. The fraction is cut off, so 7.9 is sent as
// 7, and only a value from 0 to cellLimit() reaches the events, the cell text and the stepper.
void WBTimeControl::writeValue(int cell, double value)
{
    const int v = int(value);
    (cell == 0 ? m_hour : m_minute) = v;
    if (value < 0 || value > cellLimit(cell))
        return;
    m_stepperMidValue = v;
    m_cellText[cell] = m_rules.cellText(v);
    sendValue(cell, v);
    setStepperValue(v);
    update();
}

// One edit is spread over the whole selection. The list of writes is worked out once, before the
// first takeValue(), and a missing current event counts as type 0, timed. The event is read again
// afterwards so that m_currentEvent matches what the controller then holds.
void WBTimeControl::sendValue(int cell, int value)
{
    if (!m_controller)
        return;
    const int currentType = m_currentEvent ? m_currentEvent->type : 0;
    for (const ValueCellRules::Write &write : ValueCellRules::timeWrites(currentType, cell, value, m_controller->selectedJobEvents()))
        m_controller->takeValue(write.identifier, write.parentIdentifier, write.value, write.key);
    m_currentEvent = m_controller->selectedJobEvent();
}

void WBTimeControl::endEditing(std::optional<int> movement)
{
    if (m_selected < 0 || !m_editing)
        return;
    // Kept as a copy, since the signal handlers and the steps below can change m_selected.
    const int cell = m_selected;
    const bool changed = acceptNewValueInSelectedCell();
    m_editing = false;
    m_editor->hide();
    if (changed)
        Q_EMIT controlTextDidEndEditing();
    const ValueCellRules::Step step = stepAfterMovement(cell, movement);
    switch (step.action) {
    case ValueCellRules::Step::EditCell:
        editCell(step.cell);
        return;
    case ValueCellRules::Step::SelectNone:
        setSelected(-1);
        break;
    case ValueCellRules::Step::NextKeyView:
        moveToNextKeyView(cell);
        return;
    case ValueCellRules::Step::SendAction:
        // With nobody connected to action(), Return goes to the window instead, where a QDialog,
        // for example, presses its default button. A control that is its own window sends nothing,
        // as the key would come back to itself.
        if (isSignalConnected(QMetaMethod::fromSignal(&WBTimeControl::action)))
            Q_EMIT action();
        else if (QWidget *w = window(); w != this) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
            QCoreApplication::sendEvent(w, &key);
        }
        setSelected(-1);
        break;
    case ValueCellRules::Step::Nothing:
        break;
    }
    if (m_rules.kind() == ValueCellRules::Kind::Time)
        setFocus(Qt::OtherFocusReason);
    update();
}

void WBTimeControl::moveToNextKeyView(int)
{
    // The next widget in the window's focus chain that takes the keyboard; with none,
    // editing comes back to the first cell.
    for (QWidget *next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
        // Qt::TabFocus is one bit, which StrongFocus and WheelFocus contain too. ClickFocus lacks
        // it, so widgets with this control's own policy are passed over.
        if (next != m_editor && !isAncestorOf(next) && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
            setSelected(-1);
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    editCell(0);
}

// Shift+Tab may arrive as Key_Backtab or as Tab with Shift held; both count as Backtab. Returning
// true keeps the key from the line edit, whose edit has ended by then.
bool WBTimeControl::filterKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false; // the field editor's filter judges what the key changes
    const bool back = key == Qt::Key_Backtab || (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    endEditing(int(key == Qt::Key_Return || key == Qt::Key_Enter ? TextMovement::Return : back ? TextMovement::Backtab : TextMovement::Tab));
    return true;
}

bool WBTimeControl::allowsChange(const QString &text, int start, int length, const QString &replacement)
{
    if (!m_editing || !m_rules.allowsChange(text, start, length, replacement))
        return false;
    if (m_stepper && m_rules.kind() == ValueCellRules::Kind::Time) {
        // The stepper follows the typing, and steadies on its last value when the
        // typed one is beyond the cell's limit (the edit then refuses it).
        const int proposed = ValueCellRules::changedText(text, start, length, replacement).toInt();
        // toInt() gives 0 for an emptied cell, which takes the stepper to 0. With a limit of 59
        // and a last value of 30, typing 75 would put the stepper back at 30 while the text stays.
        setStepperValue(proposed > cellLimit(m_selected) ? m_stepperMidValue : proposed);
    }
    return true;
}

bool WBTimeControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && m_editing) {
        if (event->type() == QEvent::KeyPress)
            return filterKey(static_cast<QKeyEvent *>(event));
        // A popup that takes the focus leaves the edit open. Other losses of focus commit the
        // text, and the event still goes on to the line edit.
        if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            endEditing(int(TextMovement::Other));
    }
    return QWidget::eventFilter(watched, event);
}

void WBTimeControl::mousePressEvent(QMouseEvent *event)
{
    if (!hasSubject())
        return;
    StopEditing::post(this);
    const QPointF p = event->position();
    // At a height of 40 the strip starts at y 35; at a width of 100, x 30 picks cell 0 and x 70
    // cell 1. A control with one cell lets its right half fall through to the hit test.
    if (m_rules.kind() != ValueCellRules::Kind::Time && p.y() >= height() - 5) {
        // The strip under a cell selects it for the stepper without editing it.
        const int half = p.x() < width() / 2.0 ? 0 : 1;
        if (half < m_rules.numberOfCells() && half != m_selected) {
            editOff();
            setSelected(half);
            return;
        }
    }
    int hit = -1;
    for (int cell = 0; cell < m_rules.numberOfCells(); ++cell) {
        if (m_rects[cell].contains(p))
            hit = cell;
    }
    if (hit < 0)
        return;
    // An edit still open in another cell is closed without taking its text.
    if (hit != m_selected && m_editing) {
        editOff();
        editCell(hit);
        return;
    }
    if (hit == m_selected && m_editing)
        return; // the line edit over the cell places the caret itself
    setFocus(Qt::MouseFocusReason);
    editCell(hit);
}

void WBTimeControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Ground and text both come from the palette, so the cells read on dark themes too.
    const QColor ground = palette().color(QPalette::Base);
    painter.fillRect(QRectF(0, 0, width(), height() - 6), ground);
    // The raised look follows the selection, not the edit, so it also marks a cell chosen only for
    // the stepper.
    if (m_selected >= 0 && hasSubject())
        drawRaisedCell(painter, m_rects[m_selected], editingFrameColor(), ground);
    painter.setPen(m_cellsEnabled ? palette().color(QPalette::Active, QPalette::Text) : palette().color(QPalette::Disabled, QPalette::Text));
    for (int cell = 0; cell < m_rules.numberOfCells(); ++cell) {
        if (!isEditingCell(cell))
            painter.drawText(m_rects[cell], int(cellAlignment() | Qt::AlignVCenter), m_cellText[cell]);
    }
    if (drawsSeparator())
        painter.drawText(m_colonRect, Qt::AlignCenter, u":"_s);
}
