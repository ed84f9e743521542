#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidgetAction>

// A toolbar item holding a control (its default widget) whose enabled state follows
// the control's target: the target's Q_INVOKABLE `bool validateToolbarItem(QAction *)`
// decides, and a target without one enables it.
class ZYRValidatedViewToolbarItem : public QWidgetAction
{
    Q_OBJECT

public:
    using QWidgetAction::QWidgetAction;

    // The object the control acts on and the name of the slot it calls.
    void setControlTarget(QObject *target, const QByteArray &action);
    QObject *controlTarget() const { return m_target; }
    QByteArray controlAction() const { return m_action; }

    // Enables or disables the item and its control; a control without a target that
    // answers its action is left alone.
    void validate();

private:
    QPointer<QObject> m_target;
    QByteArray m_action;
};
