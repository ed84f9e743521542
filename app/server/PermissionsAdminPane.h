#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class ServerController;

// The administration pane of the listed users: who they are, what each may not do, each
// one's own password (set here, never shown: an empty field keeps the one stored), and
// whether only they may log in. Every change is written at once and sent to the connected
// users' clients.
class PermissionsAdminPane : public QWidget
{
    Q_OBJECT

public:
    explicit PermissionsAdminPane(ServerController &service, QWidget *parent = nullptr);

    // Lists a new user under a name no one has yet; answers the row.
    int addUser();
    void removeUser(int row);
    // False, keeping the old name, for an empty name or one in use.
    bool renameUser(int row, const QString &name);
    // An empty password keeps the stored one; false when it could not be written.
    bool setPassword(int row, const QString &password);
    void setRule(int row, const QString &key, bool forbids);
    // What a rule forbids, in the words of its row under "Not allowed to:".
    static QString ruleTitle(const QString &key);

    int selectedRow() const;
    void selectRow(int row);

private:
    void reload();
    void scheduleReload();
    void showUser();
    void userEdited(QListWidgetItem *item);
    void ruleEdited(QListWidgetItem *item);

    ServerController &m_service;
    QCheckBox *m_onlyListed;
    QListWidget *m_users;
    QListWidget *m_rules;
    QLineEdit *m_password;
    QLabel *m_passwordState;
    bool m_reloading = false;
    bool m_reloadPending = false;
};
