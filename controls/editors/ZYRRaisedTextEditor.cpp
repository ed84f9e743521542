/*
 * Shows one text or number in a drawn cell and edits it in a plain text editor laid over that
 * cell. A press opens the edit through editCell(); a movement key, loss of focus or
 * commitEditing() ends it in endEditing(), which turns the text into m_value, emits the signals
 * and moves the focus. editOff() is the way out that keeps the old value. An optional formatter
 * filters the typing, parses the result and formats what is shown, and m_editing guards against
 * ending an edit that is not open.
 */
#include "controls/editors/ZYRRaisedTextEditor.h"

#include "controls/cells/RaisedCell.h"
#include "controls/drawing/Drawing.h"
#include "controls/editors/FilteredEntry.h"
#include "controls/editors/ValueCellRules.h"
#include "controls/shared/StopEditing.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/NumberFormatter.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

ZYRRaisedTextEditor::ZYRRaisedTextEditor(QWidget *parent)
    : QWidget(parent)
    , m_placeholder(tr("notes"))
    , m_editor(new FilteredEntry<QPlainTextEdit>(this))
{
    // With a formatter, only text that can still become a number gets in.
    static_cast<FilteredEntry<QPlainTextEdit> *>(m_editor)->setFilter([this](const QString &text, int start, int length, const QString &replacement) {
        // The formatter judges the whole text as it would stand after the change, not just the
        // typed characters.
        return !m_formatter || m_formatter->isPartialStringValid(ValueCellRules::changedText(text, start, length, replacement));
    });
    QFont font = this->font();
    font.setPointSize(12);
    setFont(font);
    setFocusPolicy(Qt::ClickFocus);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(font);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTabChangesFocus(false);
    m_editor->hide();
    m_editor->installEventFilter(this);
}

ZYRRaisedTextEditor::~ZYRRaisedTextEditor() = default;

QColor ZYRRaisedTextEditor::editingFrameColor()
{
    return Qt::blue;
}

void ZYRRaisedTextEditor::setValue(const QVariant &value)
{
    m_value = value;
    update();
}

// Feeds both the painting and the start of an edit. If the formatter returns nothing, the plain
// text of the value is used; if that is empty too, paintEvent() shows the placeholder.
QString ZYRRaisedTextEditor::stringValue() const
{
    if (m_formatter) {
        const QString formatted = m_formatter->stringForObjectValue(m_value);
        if (!formatted.isEmpty())
            return formatted;
    }
    return m_value.toString();
}

void ZYRRaisedTextEditor::setFormatter(const NumberFormatter *formatter)
{
    m_formatter = formatter;
    update();
}

void ZYRRaisedTextEditor::setEditable(bool editable)
{
    m_editable = editable;
    update();
}

void ZYRRaisedTextEditor::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    update();
}

void ZYRRaisedTextEditor::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_editor->document()->setDefaultTextOption(QTextOption(alignment));
}

void ZYRRaisedTextEditor::resizeEvent(QResizeEvent *)
{
    // A control of 200 by 100 gets a cell of 190 by 81 that ends at y 84, the same line where
    // paintEvent() stops filling the ground.
    m_cellRect = QRectF(3.5, 3, width() - 10, height() - 19);
    m_editor->setGeometry(m_cellRect.toRect());
}

void ZYRRaisedTextEditor::showEvent(QShowEvent *)
{
    // Resizing the window ends an edit, as the cell may no longer be where it was.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
}

// There is one cell, so the index is ignored. Whether the control is editable is checked in
// mousePressEvent(), not here.
void ZYRRaisedTextEditor::editCell(int)
{
    m_editor->setPlainText(stringValue());
    m_editor->moveCursor(QTextCursor::End);
    m_editing = true;
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    update();
}

void ZYRRaisedTextEditor::editOff()
{
    if (!m_editing)
        return;
    // Cleared before hide(), because the FocusOut sent to a focused editor on hiding would
    // otherwise commit the text being dropped.
    m_editing = false;
    m_editor->hide();
    update();
}

void ZYRRaisedTextEditor::commitEditing()
{
    endEditing(int(TextMovement::Other));
}

// Without a formatter the text is taken as it stands. With one, blank text is tested before
// parsing, so that emptying the cell stores an invalid QVariant instead of beeping. Refused text
// ends the edit with no signal and no focus move.
void ZYRRaisedTextEditor::endEditing(int movement)
{
    if (!m_editing)
        return;
    const QString text = m_editor->toPlainText();
    QVariant number;
    if (!m_formatter) {
        m_value = text;
    } else if (text.trimmed().isEmpty()) {
        m_value = QVariant();
    } else if (m_formatter->getObjectValue(&number, text)) {
        m_value = number;
    } else {
        // Text that is no number in the formatter's style changes nothing.
        UserInterfaceServices::current().beep();
        editOff();
        return;
    }
    // m_value is already set, so a receiver that asks for stringValue() gets the new text. Both
    // signals are also sent when the value did not change.
    Q_EMIT controlTextDidEndEditing();
    Q_EMIT committed(m_value);
    // The edit is closed before the focus moves, so the FocusOut of that move does not end it
    // again.
    editOff();
    switch (TextMovement(movement)) {
    case TextMovement::Return:
        if (isSignalConnected(QMetaMethod::fromSignal(&ZYRRaisedTextEditor::action)))
            Q_EMIT action();
        break;
    case TextMovement::Tab:
        focusNextChild();
        break;
    case TextMovement::Backtab:
        focusPreviousChild();
        break;
    case TextMovement::Other:
        break;
    }
    update();
}

bool ZYRRaisedTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed; it still reaches the window through the base class.
    // m_commitsOnWindowResize decides whether the typed text is kept or dropped.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        if (m_commitsOnWindowResize)
            commitEditing();
        else
            editOff();
    } else if (watched == m_editor && m_editing) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool ret = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                endEditing(int(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? TextMovement::Backtab : TextMovement::Tab));
                return true;
            }
            // Where hard returns are allowed, the key passes on to the editor and becomes a line
            // break; Tab and Backtab still end the edit.
            if (ret && !fieldEditorAllowsHardReturns()) {
                endEditing(int(TextMovement::Return));
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            endEditing(int(TextMovement::Other));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZYRRaisedTextEditor::mousePressEvent(QMouseEvent *event)
{
    // Posted even when this control is not editable, so a press here still reaches edits elsewhere
    // that observe it.
    StopEditing::post(this);
    if (!m_editable || !m_cellRect.contains(event->position()))
        return;
    if (!m_editing) {
        setFocus(Qt::MouseFocusReason);
        editCell(0);
    }
}

void ZYRRaisedTextEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = palette().color(QPalette::Base);
    painter.fillRect(QRectF(0, 0, width(), height() - 16), ground);
    if (m_editing) {
        drawRaisedCell(painter, m_cellRect, editingFrameColor(), ground);
        return; // the line edit draws the text
    }
    const QString text = stringValue();
    const bool placeholder = text.isEmpty();
    const QColor ink = palette().color(QPalette::Active, QPalette::Text);
    painter.setPen(placeholder ? Drawing::mutedText(ink, ground) : ink);
    painter.drawText(m_cellRect.adjusted(2, 0, -2, 0), int(m_alignment | Qt::AlignTop | Qt::TextWordWrap), placeholder ? m_placeholder : text);
}
