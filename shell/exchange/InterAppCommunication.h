#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;
class QMenu;

// What the program knows of the finance application and how it talks to it: notifications
// on the session bus, one signal ("Notification": name and user info) of one interface.
// Accounts and the running state are believed only from the bus name the finance
// application owns; transactions and requests go to that owner alone, never to the whole
// bus, so nothing is sent while it is not there.
class InterAppCommunication : public QObject
{
    Q_OBJECT

public:
    static const QString BusName; // the finance application's well-known name
    static const QString ObjectPath;
    static const QString Interface;
    static const QString DesktopEntry; // "fenro.desktop"
    static const QString ProductPageKey; // "FenroProductPage"
    static const QString UpdateInterAppMenuNotification; // "updateInterAppMenu"

    // The session bus by default; tests give a private one.
    static InterAppCommunication &sharedInstance();
    static void resetSharedInstance();
    explicit InterAppCommunication(const QDBusConnection &bus, QObject *parent = nullptr);
    ~InterAppCommunication() override;

    bool fenroRunning() const { return m_fenroRunning; }
    bool fenroInstalled() const { return m_fenroInstalled; }
    void setFenroInstalled(bool installed) { m_fenroInstalled = installed; }
    const QVariantList &availableAccounts() const { return m_availableAccounts; }
    void setAvailableAccounts(const QVariantList &accounts);
    // Whether a desktop entry of the finance application is installed.
    static bool checkFenroInstalled();

    // Asks the finance application for its accounts; false when it is not on the bus.
    bool requestAccounts();
    // Sends one transaction to the account: amounts as decimal text, dates in ISO 8601.
    // False, sending nothing, when the finance application is not on the bus.
    bool addTransaction(const QVariantMap &transaction, const QString &accountIdentifier);

    // The "Fenro" menu: the accounts when it runs, else the item that launches it or tells
    // of it. `chosen` gets the identifier of the account picked.
    QMenu *availableAccountsMenu(std::function<void(const QString &accountIdentifier)> chosen);
    void launchFenro();
    void learnAboutFenro();

private Q_SLOTS:
    // Every notification of the interface, from any sender; only the finance
    // application's are believed.
    void notificationArrived(const QDBusMessage &message);

private:
    void acceptAccounts(const QVariantMap &userInfo);
    void acceptFenroRunning(const QVariantMap &userInfo);
    bool send(const QString &name, const QVariantMap &userInfo);
    QString fenroOwner() const;
    void postUpdate();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    QVariantList m_availableAccounts;
    bool m_fenroRunning = false;
    bool m_fenroInstalled = false;
};
