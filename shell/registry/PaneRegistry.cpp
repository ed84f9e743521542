/*
 * Keeps at most one pane pointer per role in a hash and emits paneChanged whenever a role is set
 * or removed.
 */
#include "shell/registry/PaneRegistry.h"

#include "foundation/SharedInstances.h"

#include <QMetaEnum>

#include <memory>

namespace {

SharedInstance<PaneRegistry> &paneRegistrySlot()
{
    static constinit SharedInstance<PaneRegistry> registry(SharedInstances::Stage::Interface);
    return registry;
}

} // namespace

PaneRegistry &PaneRegistry::shared()
{
    auto &slot = paneRegistrySlot();
    if (!slot)
        slot = std::make_unique<PaneRegistry>();
    return *slot;
}

void PaneRegistry::resetShared()
{
    paneRegistrySlot().reset();
}

void PaneRegistry::registerPane(Role role, ShellPane *pane)
{
    m_panes.insert(role, pane);
    Q_EMIT paneChanged(role);
}

void PaneRegistry::unregisterPane(Role role, const ShellPane *pane)
{
    // A pane already replaced in its role must not take out its successor: after A and then B
    // register, unregistering A changes nothing and signals nothing.
    if (m_panes.value(role) != pane)
        return;
    m_panes.remove(role);
    Q_EMIT paneChanged(role);
}

QList<ShellPane *> PaneRegistry::panes() const
{
    QList<ShellPane *> all;
    const QMetaEnum roles = QMetaEnum::fromType<Role>();
    for (int i = 0; i < roles.keyCount(); ++i) {
        // The hash has no dependable order, so the enum drives the loop; empty roles are skipped.
        if (ShellPane *pane = m_panes.value(Role(roles.value(i))))
            all.append(pane);
    }
    return all;
}
