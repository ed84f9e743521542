#pragma once

#include "network/client/NetClientController.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;

// The panel that asks for the server's password when the service requires one. The name
// and the choice to remember the password are the defaults "username" and
// "storeInKeychain"; the remembered password is a keychain item of the user's name.
class PasswordController : public QDialog
{
    Q_OBJECT

public:
    static const QString KeychainService; // "JuvoSecurity"
    static const QString KeychainKind; // "JuvoClientPassword"

    explicit PasswordController(QWidget *parent = nullptr);

    void setClientPassword(const QString &password);
    QString clientPassword() const;
    // The default "username".
    static QString clientUsername();
    // The password remembered for the default "username"; none without one.
    static std::optional<QString> clientPasswordFromKeychain();

    // Connect: stores or forgets the password as the panel says, then ends with code 1.
    void accept() override;
    // Cancel: stores nothing, forgets a remembered password the user chose not to keep,
    // then ends with code 0.
    void reject() override;

    // Runs the panel modally with the remembered password filled in; the password typed,
    // or none when the user cancelled.
    static std::optional<QString> runPanel(QWidget *parent = nullptr);
    // The prompt the client connection asks through.
    static NetClientController::PasswordPrompt prompt(QWidget *parent = nullptr);

private:
    void processPasswordAndKeychain(bool connecting);

    QLineEdit *m_username;
    QLineEdit *m_password;
    QCheckBox *m_storeInKeychain;
};
