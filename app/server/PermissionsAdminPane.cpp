/*
 * Shows the listed users beside the rules of the selected one and writes each edit straight to the
 * shared permissions manager. The manager holds the data: a row in the user list is an index into
 * its users, and the widgets are filled again from it after a change. Its change signal also sends
 * the new permissions to the connected clients and queues a reload. The edit slots do nothing
 * while m_reloading is set, which marks a filling done by code.
 */
#include "app/server/PermissionsAdminPane.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/PermissionRuleKeys.h"
#include "network/rules/UserPasswords.h"
#include "network/service/ServerController.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

JUVPermissionsManager &rules()
{
    return JUVPermissionsManager::sharedPermissionsManager();
}

// value() answers a null pointer for a row outside the list, such as the -1 of an empty selection,
// so callers test the user and need not check the row.
JUVPermissionUserSettingPtr userAt(int row)
{
    return rules().permissionUserSettings().value(row);
}

} // namespace

PermissionsAdminPane::PermissionsAdminPane(ServerController &service, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_onlyListed(new QCheckBox(tr("Only listed users may log in")))
    , m_users(new QListWidget)
    , m_rules(new QListWidget)
    , m_password(new QLineEdit)
    , m_passwordState(new QLabel)
{
    m_onlyListed->setObjectName(u"onlyAllowListedUsers"_s);
    m_users->setObjectName(u"listedUsers"_s);
    m_rules->setObjectName(u"userRules"_s);
    m_password->setObjectName(u"userPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("New password"));
    m_passwordState->setObjectName(u"passwordState"_s);
    auto *add = new QPushButton(tr("Add User"));
    add->setObjectName(u"addUser"_s);
    auto *remove = new QPushButton(tr("Remove User"));
    remove->setObjectName(u"removeUser"_s);
    auto *setPasswordButton = new QPushButton(tr("Set Password"));
    setPasswordButton->setObjectName(u"setPassword"_s);
    auto *update = new QPushButton(tr("Update Connected Users"));
    update->setObjectName(u"updateConnectedUsersPermissions"_s);

    auto *users = new QVBoxLayout;
    users->addWidget(new QLabel(tr("Users:")));
    users->addWidget(m_users);
    auto *userButtons = new QHBoxLayout;
    userButtons->addWidget(add);
    userButtons->addWidget(remove);
    users->addLayout(userButtons);
    auto *details = new QGridLayout;
    details->addWidget(new QLabel(tr("Not allowed to:")), 0, 0, 1, 2);
    details->addWidget(m_rules, 1, 0, 1, 2);
    details->addWidget(m_password, 2, 0);
    details->addWidget(setPasswordButton, 2, 1);
    details->addWidget(m_passwordState, 3, 0, 1, 2);
    auto *columns = new QHBoxLayout;
    columns->addLayout(users, 1);
    columns->addLayout(details, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_onlyListed);
    layout->addLayout(columns);
    layout->addWidget(update, 0, Qt::AlignRight);

    // setChecked() in reload() fires toggled() too; without the test, the value just read would be
    // written back to the manager.
    connect(m_onlyListed, &QCheckBox::toggled, this, [this](bool only) {
        if (!m_reloading)
            rules().setOnlyAllowListedUsers(only);
    });
    connect(m_users, &QListWidget::currentRowChanged, this, &PermissionsAdminPane::showUser);
    connect(m_users, &QListWidget::itemChanged, this, &PermissionsAdminPane::userEdited);
    connect(m_rules, &QListWidget::itemChanged, this, &PermissionsAdminPane::ruleEdited);
    // A refused name makes addUser() answer -1, which selectRow() turns into no selection.
    connect(add, &QPushButton::clicked, this, [this] { selectRow(addUser()); });
    connect(remove, &QPushButton::clicked, this, [this] { removeUser(selectedRow()); });
    connect(setPasswordButton, &QPushButton::clicked, this, [this] { setPassword(selectedRow(), m_password->text()); });
    connect(m_password, &QLineEdit::returnPressed, setPasswordButton, &QPushButton::click);
    connect(update, &QPushButton::clicked, this, [this] { m_service.updateConnectedClientsPermissions(); });
    // What a user may do is checked by the service at each request; the clients hear of it
    // at once too, so that their windows show what is allowed.
    connect(&rules(), &JUVPermissionsManager::permissionsChanged, this, [this] {
        m_service.updateConnectedClientsPermissions();
        scheduleReload();
    });
    reload();
}

int PermissionsAdminPane::selectedRow() const
{
    return m_users->currentRow();
}

void PermissionsAdminPane::selectRow(int row)
{
    m_users->setCurrentRow(row);
}

void PermissionsAdminPane::reload()
{
    m_reloading = true;
    // Read before clear(), which drops the current row.
    const int selected = m_users->currentRow();
    m_onlyListed->setChecked(rules().onlyAllowListedUsers());
    m_users->clear();
    for (const JUVPermissionUserSettingPtr &user : rules().permissionUserSettings()) {
        auto *item = new QListWidgetItem(user->name(), m_users);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_reloading = false;
    // Keeps the row, or takes the last one when the list has become shorter: with row 4 selected
    // and three users left, min(4, 2) selects row 2. An empty list gives -1.
    m_users->setCurrentRow(qMin(selected, m_users->count() - 1));
    // Called directly because currentRowChanged() stays silent when the row does not change, as
    // when it was and remains -1.
    showUser();
}

void PermissionsAdminPane::scheduleReload()
{
    // A burst of changes shares one reload: the first queues it, and the others find the flag set.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    // The zero timer fires once control is back in the event loop, so the signal handler that
    // asked for the reload has finished with its item by then. With the pane as context, the call
    // is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_reloadPending = false;
        reload();
    });
}

// Fills the right-hand side for the selected user. Without one, the rule list stays empty, the
// list and the password field are disabled, and the state text is blank.
void PermissionsAdminPane::showUser()
{
    m_reloading = true;
    const JUVPermissionUserSettingPtr user = userAt(selectedRow());
    m_rules->clear();
    // A password typed for one user must not wait in the field to be set for the next one
    // selected.
    m_password->clear();
    m_rules->setEnabled(bool(user));
    m_password->setEnabled(bool(user));
    if (user) {
        for (const QString &key : JUVPermissionsManager::ruleKeys()) {
            // The item joins the list at once, so the setters below fire itemChanged();
            // m_reloading keeps ruleEdited() from storing those values as edits.
            auto *item = new QListWidgetItem(ruleTitle(key), m_rules);
            // The key goes with the row, so that ruleEdited() depends neither on the translated
            // title nor on the order of the rows.
            item->setData(Qt::UserRole, key);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // A check mark means forbidden, matching the heading "Not allowed to:".
            item->setCheckState(JUVPermissionsManager::forbids(user->rulesDictionary(), key) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Whether there is a password, never the password.
    m_passwordState->setText(!user                                                       ? QString()
                                 : UserPasswords::storedPassword(user->name()).isEmpty() ? tr("No password yet: this user cannot log in.")
                                                                                         : tr("A password is set. Type a new one to replace it."));
    m_reloading = false;
}

int PermissionsAdminPane::addUser()
{
    QString name = tr("New User");
    // Counts up until the manager accepts a name: with "New User" and "New User 2" taken, the
    // result is "New User 3".
    for (int n = 2; !JUVPermissionsManager::canUseName(name); ++n)
        name = tr("New User %1").arg(n);
    auto user = std::make_shared<JUVPermissionUserSetting>();
    if (!user->setName(name))
        return -1;
    // The user is appended, so the size before the insertion is the new row.
    const int row = int(rules().permissionUserSettings().size());
    rules().insertObjectInPermissionUserSettingsAtIndex(user, row);
    // Reloaded now and not through scheduleReload(), because the Add User button selects the
    // answered row right away and the row must exist by then.
    reload();
    return row;
}

void PermissionsAdminPane::removeUser(int row)
{
    const JUVPermissionUserSettingPtr user = userAt(row);
    if (!user)
        return;
    // A later user of that name must not find the password waiting.
    UserPasswords::setPassword(user->name(), QString());
    rules().removeObjectFromPermissionUserSettingsAtIndex(row);
    reload();
}

bool PermissionsAdminPane::renameUser(int row, const QString &name)
{
    const JUVPermissionUserSettingPtr user = userAt(row);
    if (!user)
        return false;
    const QString old = user->name();
    const QString trimmed = name.trimmed();
    // An unchanged name leaves here, before the step below that would erase its password. Spaces
    // around the name do not count as a change.
    if (trimmed == old)
        return true;
    // Called from the edited row's own signal, which a reload at once would delete.
    if (!user->setName(trimmed)) {
        // The list still shows the refused text; the reload puts the old name back.
        scheduleReload();
        return false;
    }
    // Passwords go by name: the old name's stays with nobody, and the renamed user sets one.
    UserPasswords::setPassword(old, QString());
    scheduleReload();
    return true;
}

bool PermissionsAdminPane::setPassword(int row, const QString &password)
{
    const JUVPermissionUserSettingPtr user = userAt(row);
    if (!user)
        return false;
    m_password->clear();
    // Storing an empty password is how removeUser() and renameUser() erase one, so an empty field
    // has to stop here for the stored password to stay.
    if (password.isEmpty())
        return true;
    QString error;
    if (!UserPasswords::setPassword(user->name(), password, &error)) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Password Not Saved"), error);
        return false;
    }
    // Refreshes the state text, which may just have gone from no password to one that is set.
    showUser();
    return true;
}

QString PermissionsAdminPane::ruleTitle(const QString &key)
{
    namespace PR = PermissionRuleKeys;
    // The table is built once and holds the untranslated texts, which QT_TR_NOOP marks for the
    // translation tools. tr() runs at each call, so the titles are not tied to the language of the
    // first use.
    static const QHash<QString, const char *> titles{
        {PR::CreateClients, QT_TR_NOOP("Create clients")},
        {PR::DeleteClients, QT_TR_NOOP("Delete clients")},
        {PR::CreateProjects, QT_TR_NOOP("Create projects")},
        {PR::EditProjects, QT_TR_NOOP("Edit projects")},
        {PR::DeleteProjects, QT_TR_NOOP("Delete projects")},
        {PR::DeleteJobEvents, QT_TR_NOOP("Delete job events")},
        {PR::CreateInvoices, QT_TR_NOOP("Create invoices")},
        {PR::CreateEstimates, QT_TR_NOOP("Create estimates")},
        {PR::CreateReports, QT_TR_NOOP("Create reports")},
        {PR::ClientBilling, QT_TR_NOOP("See the billing of clients")},
        {PR::JobEventRate, QT_TR_NOOP("See the rates of job events")},
        {PR::JobEventEarnings, QT_TR_NOOP("See the earnings of job events")},
        {PR::DisplayBalance, QT_TR_NOOP("See the balances of clients")},
        {PR::ProjectEarnings, QT_TR_NOOP("See the earnings of projects")},
        {PR::CheckoutFromServer, QT_TR_NOOP("Check out from the server")},
    };
    // A key without an entry gives a null pointer and is shown as itself.
    const char *title = titles.value(key);
    return title ? tr(title) : key;
}

void PermissionsAdminPane::setRule(int row, const QString &key, bool forbids)
{
    // A row without a user and a key unknown to the manager are both ignored.
    if (const JUVPermissionUserSettingPtr user = userAt(row); user && JUVPermissionsManager::ruleKeys().contains(key))
        user->setRule(key, forbids);
}

void PermissionsAdminPane::userEdited(QListWidgetItem *item)
{
    if (!m_reloading)
        renameUser(m_users->row(item), item->text());
}

void PermissionsAdminPane::ruleEdited(QListWidgetItem *item)
{
    // The rule list shows the selected user's rules, so the selected row tells whose rule was
    // changed.
    if (!m_reloading)
        setRule(selectedRow(), item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
}
