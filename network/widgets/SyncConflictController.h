#pragma once

#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "network/client/NetClientGateway.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;
class SyncConflictOVDataSource;

// The window of one conflict push of a check-in: job events changed both on the server
// and offline, shown pair by pair, the server's version beside this computer's. The user
// takes one side for the pair shown, or for every remaining pair; once every pair is
// decided, "Update Server" sends the chosen versions back as a request of their own. The
// window never blocks: it is shown and the push returns. Closing it before "Update
// Server" sends nothing, so the server keeps its versions. It deletes itself on close.
// The choices go only over the connection that brought the conflicts: when the check-in
// is not taken, that connection is gone or the service refuses them, the window closes
// and says why, sending nothing elsewhere.
class SyncConflictController : public QDialog
{
    Q_OBJECT

public:
    using GatewaySource = std::function<NetClientGateway()>;

    // Without a source, the choice goes through the client connection's gateway.
    explicit SyncConflictController(GatewaySource gateway = {}, QWidget *parent = nullptr);
    ~SyncConflictController() override;

    void setEventCode(int eventCode) { m_eventCode = eventCode; }
    int eventCode() const { return m_eventCode; }
    QList<JobEventPtr> chosenEvents() const { return m_chosenEvents; }
    // "Estimate Job Events", "Retainer Job Events" or "Job Events".
    QString eventCodeString() const;

    // Shows the window with the first pair; returns at once.
    void runModalForSavedEvents(const QList<JobEventPtr> &savedEvents, const QList<JobEventPtr> &remoteEvents, const Project &project);
    // Shows the next pair, or sends the choices when every pair was shown.
    void next();
    // Records the choice for the pair shown (and the remaining ones, when so chosen).
    void accept() override;
    // 0 the server's version (the server outline has the focus), 1 this computer's,
    // plus 2 when the choice applies to every remaining pair.
    int userSelection() const;
    // Sends the chosen versions and closes the window.
    void updateServer();
    // Closes the window unanswered; the text says why, when it is not told elsewhere.
    void closeUnanswered(const QString &reason = {});

    // For tests and the window's own wiring.
    QTreeView *serverOutline() const { return m_serverOutline; }
    QTreeView *localOutline() const { return m_localOutline; }
    QCheckBox *remainingSwitch() const { return m_remainingSwitch; }
    QPushButton *acceptButton() const { return m_acceptButton; }
    QString infoText() const;

private:
    void setProgressText();
    void setButtonToUpdate(bool update);

    QCheckBox *m_remainingSwitch;
    SyncConflictOVDataSource *m_ovDataSourceServer;
    SyncConflictOVDataSource *m_ovDataSourceLocal;
    QList<JobEventPtr> m_chosenEvents;
    QList<JobEventPtr> m_savedEvents;
    QList<JobEventPtr> m_remoteEvents;
    ProjectPtr m_currentProject;
    QLabel *m_infoField;
    QPushButton *m_acceptButton;
    int m_count = 0;
    int m_totalCount = 0;
    int m_eventCode = 0;
    QLabel *m_projectField;
    QLabel *m_eventField;
    QTreeView *m_serverOutline;
    QTreeView *m_localOutline;
    NetClientGateway currentGateway() const;

    GatewaySource m_gateway;
    // The connection the conflicts came over.
    QPointer<NetClientConnection> m_connection;
    bool m_updating = false;
};
