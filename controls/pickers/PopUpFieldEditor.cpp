/*
 * Routes keys typed in a text field to the shared completion list while the list is up, and
 * otherwise leaves them to QLineEdit, except for the arrows. Tab is caught in event(), Return and
 * the arrows in keyPressEvent(). Both ask listTarget() again for each key, so no state about the
 * list is kept here.
 */
#include "controls/pickers/PopUpFieldEditor.h"

#include "controls/windows/PopUpListController.h"
#include "controls/windows/PopUpListTableView.h"

#include <QCoreApplication>
#include <QKeyEvent>

PopUpFieldEditor::PopUpFieldEditor(QWidget *parent)
    : QLineEdit(parent)
{
}

QWidget *PopUpFieldEditor::listTarget() const
{
    if (!PopUpListController::hasSharedInstance())
        return nullptr;
    const QWidget *keyWindow = window();
    const QList<QWidget *> children = keyWindow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Ordinary child widgets and hidden windows don't count.
    const bool hasChildWindow = std::any_of(children.begin(), children.end(), [](const QWidget *child) { return child->isWindow() && child->isVisible(); });
    return hasChildWindow ? PopUpListController::sharedInstance().tableView() : nullptr;
}

bool PopUpFieldEditor::event(QEvent *event)
{
    // Tab reaches keyPressEvent only if taken here, before the focus moves.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        if (QWidget *table = listTarget()) {
            QCoreApplication::sendEvent(table, event);
            // Ends the handling here, so QLineEdit doesn't also move the focus on Tab.
            return true;
        }
    }
    return QLineEdit::event(event);
}

void PopUpFieldEditor::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
        if (QWidget *table = listTarget()) {
            QCoreApplication::sendEvent(table, event);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (QWidget *table = listTarget())
            QCoreApplication::sendEvent(table, event);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
