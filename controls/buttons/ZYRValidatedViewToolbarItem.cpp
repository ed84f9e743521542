/*
 * Lets the target of a toolbar control decide whether item and control are enabled, setting both
 * together on each validate().
 */
#include "controls/buttons/ZYRValidatedViewToolbarItem.h"

#include <QAbstractButton>
#include <QMetaMethod>

void ZYRValidatedViewToolbarItem::setControlTarget(QObject *target, const QByteArray &action)
{
    m_target = target;
    m_action = action;
}

namespace {
bool answers(const QObject *target, const QByteArray &name)
{
    const QMetaObject *meta = target->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        // Compares the bare name without parameter types, so an overload with other parameters
        // also counts.
        if (meta->method(i).name() == name)
            return true;
    }
    return false;
}
} // namespace

void ZYRValidatedViewToolbarItem::validate()
{
    auto *control = qobject_cast<QAbstractButton *>(defaultWidget());
    if (!control || !m_target || m_action.isEmpty() || !answers(m_target, m_action))
        return;
    bool enabled = true;
    // The direct call returns its answer into enabled before the next line reads it.
    if (m_target->metaObject()->indexOfMethod("validateToolbarItem(QAction*)") >= 0)
        QMetaObject::invokeMethod(m_target, "validateToolbarItem", Qt::DirectConnection, Q_RETURN_ARG(bool, enabled), Q_ARG(QAction *, this));
    setEnabled(enabled);
    control->setEnabled(enabled);
}
