#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class ShellPane;

// The pane controllers of the main window by role. The panes register themselves, so
// that the shell never includes a pane; an empty role is a pane not built in.
class PaneRegistry : public QObject
{
    Q_OBJECT

public:
    enum class Role { ClientList, ProjectList, JobEventList, Billing, FileCabinet, ToDoList, Workday, Presets };
    Q_ENUM(Role)

    static PaneRegistry &shared();
    // Tests: forgets every pane.
    static void resetShared();

    // The pane keeps ownership and unregisters before it dies.
    void registerPane(Role role, ShellPane *pane);
    void unregisterPane(Role role, const ShellPane *pane);
    ShellPane *pane(Role role) const { return m_panes.value(role); }
    // The panes in the order the roles are declared.
    QList<ShellPane *> panes() const;
    // A pane tells of its new selection, so that the menus follow it.
    void selectionChanged(Role role) { Q_EMIT paneSelectionChanged(role); }

Q_SIGNALS:
    void paneChanged(PaneRegistry::Role role);
    void paneSelectionChanged(PaneRegistry::Role role);

private:
    QHash<Role, ShellPane *> m_panes;
};

// Registers a pane for the life of a scope.
class ScopedPane
{
public:
    ScopedPane(PaneRegistry::Role role, ShellPane &pane)
        : m_role(role)
        , m_pane(pane)
    {
        PaneRegistry::shared().registerPane(role, &pane);
    }
    ~ScopedPane() { PaneRegistry::shared().unregisterPane(m_role, &m_pane); }
    ScopedPane(const ScopedPane &) = delete;
    ScopedPane &operator=(const ScopedPane &) = delete;

private:
    PaneRegistry::Role m_role;
    ShellPane &m_pane;
};
