/*
 * Draws a one-line text cell and shows a QLineEdit over it while the text is edited. A press in
 * the cell calls editCell(), typing goes straight into m_value, and the event filter on the line
 * edit turns Return, Tab, Backtab or a loss of focus into endEditing(). m_editing tells whether an
 * edit is running, and m_selected, when 0 or more, has the cell drawn with a shadow and lets
 * endEditing() act.
 */
#include "controls/editors/PopUpTextEditor.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/ZYRShadow.h"
#include "controls/editors/ValueCellRules.h"
#include "controls/shared/StopEditing.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

PopUpTextEditor::PopUpTextEditor(QWidget *parent)
    : QWidget(parent)
    , m_placeholder(tr("name (optional)"))
    , m_editor(new QLineEdit(this))
{
    QFont font = this->font();
    font.setPointSize(12);
    setFont(font);
    setFocusPolicy(Qt::ClickFocus);
    m_editor->setFrame(false);
    m_editor->setFont(font);
    m_editor->hide();
    m_editor->installEventFilter(this);
    // Every change is the cell's text at once.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &text) { m_value = text; });
    // This way out emits no signal, unlike endEditing(). The typed text is not lost, since
    // textEdited has already put it into m_value.
    StopEditing::observe(this, this, [this] {
        editOff();
        setSelected(-1);
    });
}

void PopUpTextEditor::setStringValue(const std::optional<QString> &value)
{
    m_value = value;
    if (!value)
        setSelected(-1);
    update();
}

void PopUpTextEditor::setPlaceHolderString(const QString &placeholder)
{
    m_placeholder = placeholder;
    update();
}

void PopUpTextEditor::setSelected(int selected)
{
    m_selected = selected;
    update();
}

void PopUpTextEditor::resizeEvent(QResizeEvent *)
{
    // The wider margin at the right and bottom leaves room for the shadow. In a widget 40 high the
    // cell runs from y 4 to 31, and paintEvent() fills the ground down to 34.
    m_cellRect = QRectF(4, 4, width() - 13, height() - 13);
    m_editor->setGeometry(m_cellRect.toRect());
}

void PopUpTextEditor::editCell(int cell)
{
    if (!m_editable)
        return;
    m_editor->setText(stringValue());
    m_editor->selectAll();
    // Set before the line edit gets the focus, because the event filter ignores its events while
    // this is false.
    m_editing = true;
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    setSelected(cell);
}

void PopUpTextEditor::editOff()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_editor->hide();
    update();
}

void PopUpTextEditor::endEditing(int movement)
{
    if (m_selected < 0 || !m_editing)
        return;
    m_value = m_editor->text();
    // Cleared before hide(), which takes the focus from the line edit: the FocusOut would
    // otherwise come back here through the event filter and end the edit twice.
    m_editing = false;
    m_editor->hide();
    // m_value is already written, so a slot reads the new text. Return and Tab then send action()
    // as a second signal, while Backtab and a loss of focus do not.
    Q_EMIT controlTextDidEndEditing();
    if (movement == int(TextMovement::Return) || movement == int(TextMovement::Tab)) {
        Q_EMIT action();
        setSelected(-1);
    }
    setFocus(Qt::OtherFocusReason);
    update();
}

bool PopUpTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && m_editing) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                endEditing(int(key == Qt::Key_Tab ? TextMovement::Tab : key == Qt::Key_Backtab ? TextMovement::Backtab : TextMovement::Return));
                // Consuming the key keeps Tab and Backtab from also moving the focus on to another
                // widget.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            // A popup such as the context menu takes the focus only for a while, so it doesn't end
            // the edit. The event still goes on to the line edit, which needs it for its own
            // state.
            endEditing(int(TextMovement::Other));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopUpTextEditor::mousePressEvent(QMouseEvent *event)
{
    if (!m_cellRect.contains(event->position()) || m_editing)
        return; // a click in the cell being edited goes to the line edit over it
    setFocus(Qt::MouseFocusReason);
    editCell(0);
}

void PopUpTextEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = palette().color(QPalette::Base);
    painter.fillRect(QRectF(0, 0, width(), height() - 6), ground);
    if (m_selected >= 0) {
        QPainterPath path;
        path.addRect(m_cellRect);
        ZYRShadow::showShadowHeight(3, 5, 90, 0.6f);
        ZYRShadow::fillPath(painter, path, ground);
        // The shadow style is shared with other controls, so it is cleared as soon as the cell is
        // filled.
        ZYRShadow::hideShadow();
        painter.setPen(QColor(Qt::gray));
        painter.drawRect(m_cellRect.adjusted(0.05, 0, -0.05, 0));
    }
    // The line edit shows the text during an edit; drawing it here too would put it under the
    // editor.
    if (m_editing)
        return;
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    painter.setPen(showsPlaceholder() ? Drawing::mutedText(text, ground) : text);
    painter.drawText(m_cellRect.adjusted(2, 0, -2, 0), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap),
                     showsPlaceholder() ? m_placeholder : stringValue());
}
