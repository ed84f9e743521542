/*
 * Carries the server's settings between the stored defaults and the preferences window:
 * loadPrefs() fills the widgets and savePrefs() writes them back. The ping interval takes its own
 * way, being stored and announced at each move of the slider, and savePrefs() leaves it out. The
 * login password goes only from the window to the service; coming back, the window learns just
 * whether one is stored.
 */
#include "app/server/Preferences_Server.h"

#include "app/server/ServerLogging.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "network/service/ServerController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace Qt::StringLiterals;

void Preferences_Server::initializeDefaults()
{
    Defaults &defaults = Defaults::standard();
    // Tests for a missing value and not for zero, so an interval that is already stored is kept
    // whatever it is.
    if (!defaults.objectForKey(PingConnectedUsersKey).isValid())
        defaults.setValue(PingConnectedUsersKey, DefaultPingMinutes);
}

QString Preferences_Server::serverUsername()
{
    return Defaults::standard().stringForKey(ServerController::UsernameKey);
}

bool Preferences_Server::hasServerPassword()
{
    const QFileInfo file(QDir(DataFolder::savePath()).filePath(ServerController::PasswordFileName));
    // An empty file counts as no password. The size is enough to tell, so the contents are not
    // read.
    return file.isFile() && file.size() > 0;
}

Preferences_Server::Preferences_Server(ServerController &service, QWidget *parent)
    : Preferences(ClientsPaneOnly{}, parent)
    , m_service(service)
{
    // loadPrefs() reads the interval without a fallback of its own, so one has to be stored by
    // now.
    initializeDefaults();
    addPaneItem(ServerNetwork, tr("Network"));
    addPane(ServerNetwork, tr("Network Preferences"), buildServerNetworkPane());
    paneToolbar()->setObjectName(u"ServerPrefsToolbar"_s);
}

QWidget *Preferences_Server::buildServerNetworkPane()
{
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    m_port = new QLabel(pane);
    m_port->setObjectName(u"activeServerPort"_s);
    m_port->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("The service listens on port:"), m_port);

    m_ping = new QSlider(Qt::Horizontal, pane);
    m_ping->setObjectName(PingConnectedUsersKey);
    // Must come before the connection below: a new slider stands at 0, and raising the minimum to
    // 1 moves it and fires valueChanged(), which would store one minute over the user's interval.
    m_ping->setRange(1, 60);
    m_pingMinutes = new QLabel(pane);
    connect(m_ping, &QSlider::valueChanged, this, &Preferences_Server::pingConnectedUsersSliderChange);
    form->addRow(tr("Check connected users every:"), m_ping);
    form->addRow(QString(), m_pingMinutes);

    m_passwordRequired = new QCheckBox(tr("Users log in with the server's name and password"), pane);
    m_passwordRequired->setObjectName(ServerController::PasswordRequiredKey);
    form->addRow(m_passwordRequired);
    m_username = new QLineEdit(pane);
    m_username->setObjectName(ServerController::UsernameKey);
    form->addRow(tr("Name:"), m_username);
    m_password = new QLineEdit(pane);
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), m_password);

    m_checkForUpdate = new QCheckBox(tr("Check for a new version at launch"), pane);
    m_checkForUpdate->setObjectName(CheckForUpdateKey);
    form->addRow(m_checkForUpdate);
    return pane;
}

void Preferences_Server::showPasswordState()
{
    m_password->clear();
    // Shown as a placeholder and not as text, because savePrefs() takes anything in the field for
    // a new password.
    m_password->setPlaceholderText(hasServerPassword() ? tr("Unchanged") : tr("None set"));
}

void Preferences_Server::loadPrefs()
{
    Defaults &defaults = Defaults::standard();
    {
        // Blocked so that showing the stored order is not announced as a new choice.
        const QSignalBlocker blocker(clientSortChoice());
        check(clientSortChoice(), int(defaults.integerForKey(ClientsSortedByNameKey)));
    }
    check(projectNumberingChoice(), int(defaults.integerForKey(ProjectNumbersKey)));
    {
        // Shown, not stored: a fraction of a minute stays until the slider moves.
        const QSignalBlocker blocker(m_ping);
        // The slider holds whole minutes within its range: a stored 2.4 shows as 2, and 90 shows
        // as 60.
        m_ping->setValue(qRound(defaults.floatForKey(PingConnectedUsersKey)));
    }
    // Called directly, since the blocker held back the signal that otherwise updates the label.
    showPingMinutes();
    m_passwordRequired->setChecked(defaults.boolForKey(ServerController::PasswordRequiredKey));
    m_checkForUpdate->setChecked(defaults.integerForKey(CheckForUpdateKey) == 1);
    m_username->setText(serverUsername());
    showPasswordState();
}

void Preferences_Server::savePrefs()
{
    Defaults &defaults = Defaults::standard();
    // checkedId() is -1 while no button of the group is checked; the stored choice then stays.
    if (clientSortChoice()->checkedId() >= 0)
        defaults.setValue(ClientsSortedByNameKey, clientSortChoice()->checkedId());
    if (projectNumberingChoice()->checkedId() >= 0)
        defaults.setValue(ProjectNumbersKey, projectNumberingChoice()->checkedId());
    defaults.setValue(ServerController::UsernameKey, m_username->text().trimmed());
    defaults.setValue(ServerController::PasswordRequiredKey, m_passwordRequired->isChecked());
    defaults.setValue(CheckForUpdateKey, m_checkForUpdate->isChecked() ? 1 : 0);
    // Taken exactly as typed, unlike the name above, which loses the spaces around it.
    const QString password = m_password->text();
    if (!password.isEmpty()) {
        QString error;
        if (!ServerController::setServerPassword(password, &error)) {
            qCWarning(lcServer).noquote() << "could not keep the server's password:" << error;
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Password Not Saved"),
                                                      tr("The server's password could not be saved. %1").arg(error), {tr("OK")});
        }
    } else if (m_passwordRequired->isChecked() && !hasServerPassword()) {
        // The requirement is already stored at this point; the alert only tells what follows from
        // it.
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("No Password"),
                                                  tr("Users must log in with the server's password, but none is set: no one can log in "
                                                     "with the server's name until you set one."),
                                                  {tr("OK")});
    }
    // Reached after a failed save too: the typed password is dropped, and the placeholder shows
    // what is really stored.
    showPasswordState();
}

void Preferences_Server::refreshNetworkConnectionController()
{
    m_port->setText(m_service.isOnline() ? m_service.currentPort() : tr("Not listening"));
}

void Preferences_Server::showPingMinutes()
{
    // tr() puts the number in place of %n and picks the plural form of the language.
    m_pingMinutes->setText(tr("%n minute(s)", nullptr, m_ping->value()));
}

void Preferences_Server::pingConnectedUsersSliderChange(int minutes)
{
    showPingMinutes();
    // Stored before the notification goes out, so that an observer reading the defaults finds the
    // new interval there. The notification carries the same value.
    Defaults::standard().setValue(PingConnectedUsersKey, float(minutes));
    NotificationCenter::defaultCenter().post(ServerController::PingChangedNotification, this, {{PingConnectedUsersKey, float(minutes)}});
}
