#pragma once

#include "model/clients/ClientListEntry.h"

#include <QObject>
#include <QPointer>

#include <memory>

class CheckoutsAdminPane;
class CustomJobEventsController;
class GroupRatesAdminPane;
class JobEventGroup;
class PermissionsAdminPane;
class QCheckBox;
class QLabel;
class QMainWindow;
class QStackedWidget;
class QUndoStack;
class ServerController;
class ToDoAdminController;

// The server's administration window: a toolbar switches between the panes of the
// workgroup's job event presets and to-do option, the rate groups, the listed users' rules
// and passwords, and the check-outs the service keeps.
class ServerAdminController : public QObject
{
    Q_OBJECT

public:
    // The panes by the tag of their toolbar item.
    enum Pane { JobEventsPane = 0, ToDoPane = 1, CheckoutsPane = 2, GroupRatesPane = 3, PermissionsPane = 4 };

    explicit ServerAdminController(ServerController &service, QObject *parent = nullptr);
    ~ServerAdminController() override;

    // Brings the window to the front, made on first use on the job events pane.
    void openWindow();
    // Shows the pane of the tag (any unknown tag: the job events pane); the pane shown
    // already changes nothing. The window keeps its top edge.
    void showPane(int tag);

    QMainWindow *window() const { return m_window.get(); }
    int currentPane() const { return m_current; }
    QString loadingText() const;
    QUndoStack &undoStack() const { return *m_undoStack; }
    PermissionsAdminPane *permissionsPane() const { return m_permissions; }
    GroupRatesAdminPane *groupRatesPane() const { return m_groupRates; }
    CheckoutsAdminPane *checkoutsPane() const { return m_checkouts; }
    ToDoAdminController *toDoPane() const { return m_toDoAdmin; }
    // The workgroup options: "usersUseCustomJobEventsState" and "usersUseToDoItemsState".
    QCheckBox *presetsOption() const { return m_presetsOption; }
    QCheckBox *toDoOption() const { return m_toDoOption; }
    // Whether the selected preset is among those connected users receive; a change is
    // saved and told to them at once.
    QCheckBox *presetShared() const { return m_presetShared; }
    // The server's own presets, which connected users use while the option is on; their
    // editor is enabled only then.
    CustomJobEventsController &presets() const { return *m_presets; }

    // Tells every connected client whether it uses the server's presets, as stored.
    void updateConnectedClients();
    // The clients the server outline's selection stands for: the to-dos pane lists their
    // projects, now or once the window is made.
    void clientSelectionChanged(const QList<ClientEntryPtr> &clients);

private:
    void buildWindow();
    QWidget *optionsPane();

    void enablePresets();
    std::shared_ptr<JobEventGroup> selectedPreset() const;
    void showPresetShared();
    void setPresetShared(bool shared);

    ServerController &m_service;
    std::unique_ptr<QUndoStack> m_undoStack;
    std::unique_ptr<CustomJobEventsController> m_presets;
    std::unique_ptr<QMainWindow> m_window;
    QStackedWidget *m_panes = nullptr;
    QLabel *m_loadingField = nullptr;
    QCheckBox *m_presetsOption = nullptr;
    QCheckBox *m_toDoOption = nullptr;
    QCheckBox *m_presetShared = nullptr;
    PermissionsAdminPane *m_permissions = nullptr;
    GroupRatesAdminPane *m_groupRates = nullptr;
    CheckoutsAdminPane *m_checkouts = nullptr;
    ToDoAdminController *m_toDoAdmin = nullptr;
    QList<ClientEntryPtr> m_selectedClients;
    QWidget *m_jobEventsView = nullptr;
    QWidget *m_toDoView = nullptr;
    int m_current = -1;
};
