/*
 * Asks for the server's password in a modal panel and returns it, or none when the user cancels.
 * runPanel() fills in the remembered password, runs the dialog and reads the field before deleting
 * it; Connect and Cancel both pass through processPasswordAndKeychain(), which stores or deletes
 * the keychain item. The name and the check box write to the shared defaults as they change, and
 * the keychain code reads them from there, not from the widgets. prompt() wraps runPanel() in a
 * callable for the client connection.
 */
#include "network/widgets/PasswordController.h"

#include "foundation/security/ZYRFKeychainGenericPassword.h"
#include "foundation/settings/Defaults.h"
#include "network/NetLogging.h"
#include "network/client/NetClientController.h"
#include "network/wire/NetRegistration.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QString PasswordController::KeychainService = QStringLiteral("JuvoSecurity");
const QString PasswordController::KeychainKind = QStringLiteral("JuvoClientPassword");

namespace {

const QString StoreInKeychainKey = QStringLiteral("storeInKeychain");

// Lookup, storing and deleting all build their item here, so they agree on service, kind and
// account. The account is read anew on each call: if the panel opens for "anna" and the user types
// "ben", the password is stored for "ben" and the item of "anna" is left alone.
ZYRFKeychainGenericPassword clientPasswordItem()
{
    ZYRFKeychainGenericPassword item(PasswordController::KeychainService);
    item.setKind(PasswordController::KeychainKind);
    item.setAccount(PasswordController::clientUsername());
    return item;
}

} // namespace

PasswordController::PasswordController(QWidget *parent)
    : QDialog(parent)
    , m_username(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_storeInKeychain(new QCheckBox(tr("Remember this password in my keychain"), this))
{
    setWindowTitle(tr("Server Password"));
    setObjectName(QStringLiteral("PasswordPanel"));
    m_username->setObjectName(QStringLiteral("username"));
    m_password->setObjectName(QStringLiteral("password"));
    m_storeInKeychain->setObjectName(QStringLiteral("storeInKeychain"));
    m_password->setEchoMode(QLineEdit::Password);

    // The name and the check box edit the defaults directly, as bound fields do.
    Defaults &defaults = Defaults::standard();
    // The name of the computer account is only the field's first guess.
    m_username->setText(clientUsername().isEmpty() ? NetClientController::userFullName() : clientUsername());
    // Set before toggled is connected, so loading the choice does not write it back.
    m_storeInKeychain->setChecked(defaults.boolForKey(StoreInKeychainKey));
    connect(m_username, &QLineEdit::textEdited, this, [](const QString &name) { Defaults::standard().setValue(NetRegistration::Username, name); });
    // Takes effect at once, so Cancel does not undo it; that is how reject() can already act on a
    // box the user has just cleared.
    connect(m_storeInKeychain, &QCheckBox::toggled, this, [](bool store) { Defaults::standard().setValue(StoreInKeychainKey, store); });

    auto *message = new QLabel(tr("The server asks for a password. If it lists you as a user, enter your user name and your own password; "
                                  "otherwise the server's user name and password."),
                               this);
    message->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(tr("Name:"), m_username);
    form->addRow(tr("Password:"), m_password);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *connectButton = buttons->addButton(tr("Connect"), QDialogButtonBox::AcceptRole);
    connectButton->setObjectName(QStringLiteral("connect"));
    connectButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordController::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordController::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(form);
    layout->addWidget(m_storeInKeychain);
    layout->addWidget(buttons);
    m_password->setFocus();
}

void PasswordController::setClientPassword(const QString &password)
{
    m_password->setText(password);
}

QString PasswordController::clientPassword() const
{
    return m_password->text();
}

QString PasswordController::clientUsername()
{
    return Defaults::standard().stringForKey(NetRegistration::Username);
}

std::optional<QString> PasswordController::clientPasswordFromKeychain()
{
    ZYRFKeychainGenericPassword item = clientPasswordItem();
    return item.secureDataAsString();
}

// A password that could not be stored is only logged: the panel still ends with 1, the code
// runPanel() takes for Connect, and the typed password is used.
void PasswordController::accept()
{
    processPasswordAndKeychain(true);
    done(1);
}

// QDialog also brings Escape and the window's close button here, so these ways out forget an
// unwanted password as well.
void PasswordController::reject()
{
    processPasswordAndKeychain(false);
    done(0);
}

// With the box checked, Connect stores the password and Cancel changes nothing. With it cleared,
// both delete the remembered one.
void PasswordController::processPasswordAndKeychain(bool connecting)
{
    ZYRFKeychainGenericPassword item = clientPasswordItem();
    if (Defaults::standard().boolForKey(StoreInKeychainKey)) {
        // A cancelled panel keeps what was remembered: the typed text may be half a password.
        if (!connecting)
            return;
        item.setSecureDataAsString(clientPassword());
        if (!item.store())
            qCWarning(lcNetClient).noquote() << "client: could not remember the password:" << item.errorString();
        return;
    }
    // The item is read first, so that having nothing to forget is not logged as a failed deletion.
    if (item.secureData() && !item.deleteItem())
        qCWarning(lcNetClient).noquote() << "client: could not forget the remembered password:" << item.errorString();
}

std::optional<QString> PasswordController::runPanel(QWidget *parent)
{
    // exec() runs an event loop in which the parent may be destroyed and take the panel with it.
    // The QPointer then turns null, and the call ends as if cancelled instead of touching a
    // deleted panel.
    QPointer<PasswordController> panel = new PasswordController(parent);
    panel->setClientPassword(clientPasswordFromKeychain().value_or(QString()));
    const int code = panel->exec();
    if (!panel)
        return std::nullopt;
    const QString password = panel->clientPassword();
    panel->hide();
    // Deleted here because a parent would otherwise keep the panel, password included, until its
    // own end, and without a parent nothing would free it.
    delete panel.data();
    if (code != 1)
        return std::nullopt;
    // May be empty: connecting without a password differs from cancelling, which gives none.
    return password;
}

NetClientController::PasswordPrompt PasswordController::prompt(QWidget *parent)
{
    // The callable may outlive the widget; the pointer is then null and the panel opens without a
    // parent.
    QPointer<QWidget> owner = parent;
    return [owner] { return runPanel(owner.data()); };
}
