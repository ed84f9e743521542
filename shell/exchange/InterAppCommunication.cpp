/*
 * Exchanges named notifications with the finance application over the session bus and builds the
 * menu that shows what is known of it. Both directions first resolve the current owner of the
 * well-known name: an arriving signal is dropped unless that owner sent it, and an outgoing one is
 * addressed to that owner. Accepted signals change the account list or the running state and then
 * post UpdateInterAppMenuNotification, which tells listeners to build their menu anew. The request
 * for accounts goes out at construction and again when the name appears on the bus, so the two
 * programs may start in either order.
 */
#include "shell/exchange/InterAppCommunication.h"

#include "controls/buttons/ZYRMenuItem.h"
#include "foundation/SharedInstances.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "shell/ShellLogging.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

const QString InterAppCommunication::BusName = u"com.zyrsoftware.Fenro"_s;
const QString InterAppCommunication::ObjectPath = u"/com/zyrsoftware/DistributedNotifications"_s;
const QString InterAppCommunication::Interface = u"com.zyrsoftware.DistributedNotifications"_s;
const QString InterAppCommunication::DesktopEntry = u"fenro.desktop"_s;
const QString InterAppCommunication::ProductPageKey = u"FenroProductPage"_s;
const QString InterAppCommunication::UpdateInterAppMenuNotification = u"updateInterAppMenu"_s;

namespace {

const QString SignalName = u"Notification"_s;

SharedInstance<InterAppCommunication> &exchangeSlot()
{
    // constinit demands constant initialization, so the slot is ready before dynamic initializers
    // of other source files run.
    static constinit SharedInstance<InterAppCommunication> exchange(SharedInstances::Stage::Interface);
    return exchange;
}

// A value as the bus carries it: decimal amounts as their text, dates in ISO 8601.
QVariant busValue(const QVariant &value)
{
    // A custom type gets its type id at run time and can't be a case label, so Decimal is compared
    // here before the switch.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return value;
    // Other types go as text; one that QVariant can't turn into a string, such as a map, becomes
    // an empty string.
    default:
        return value.toString();
    }
}

// The user info of a received signal, with nested maps and lists as Qt values.
QVariant plain(const QVariant &value)
{
    // A container can arrive as a QDBusArgument still to be read. Each level is unpacked and its
    // values passed through this function again, so a list of maps ends as a QVariantList of
    // QVariantMap.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map;
            argument >> map;
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = plain(it.value());
            return map;
        }
        if (argument.currentType() == QDBusArgument::ArrayType) {
            QVariantList list;
            argument >> list;
            for (QVariant &each : list)
                each = plain(each);
            return list;
        }
    }
    // Basic values, and bus arguments that are neither a map nor an array, pass through unchanged.
    return value;
}

} // namespace

InterAppCommunication &InterAppCommunication::sharedInstance()
{
    auto &slot = exchangeSlot();
    // Made on the first call and again after resetSharedInstance, so a reference must not be kept
    // across a reset.
    if (!slot)
        slot = std::make_unique<InterAppCommunication>(QDBusConnection::sessionBus());
    return *slot;
}

void InterAppCommunication::resetSharedInstance()
{
    exchangeSlot().reset();
}

// The desktop entry is looked up once here; setFenroInstalled can change the answer later. Without
// a session bus the object stays usable: send returns false and the menu offers the launch or
// learn item.
InterAppCommunication::InterAppCommunication(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_fenroInstalled(checkFenroInstalled())
{
    if (!m_bus.isConnected()) {
        qCInfo(lcShell) << "no session bus: the finance application can't be reached";
        return;
    }
    // Every sender is heard and judged here, so that an impostor is refused by name.
    m_bus.connect(QString(), QString(), Interface, SignalName, this, SLOT(notificationArrived(QDBusMessage)));
    m_watcher = new QDBusServiceWatcher(BusName, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // Appearing on the bus doesn't yet count as running; the DNAccounts or DBFenroRunning answer
    // sets that state.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { requestAccounts(); });
    // The bus releases a name when its owner disconnects, so a crash clears the running state too.
    // The accounts are kept, though the menu stops listing them.
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_fenroRunning = false;
        postUpdate();
    });
    // Covers an application that was on the bus before the watcher was made. Without an owner this
    // sends nothing.
    requestAccounts();
}

InterAppCommunication::~InterAppCommunication()
{
    if (m_bus.isConnected())
        m_bus.disconnect(QString(), QString(), Interface, SignalName, this, SLOT(notificationArrived(QDBusMessage)));
}

bool InterAppCommunication::checkFenroInstalled()
{
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DesktopEntry).isEmpty();
}

QString InterAppCommunication::fenroOwner() const
{
    // An empty result stands for a missing bus as well as for a name nobody owns; callers treat
    // both as the application being absent.
    if (!m_bus.isConnected() || !m_bus.interface())
        return {};
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(BusName);
    return owner.isValid() ? owner.value() : QString();
}

void InterAppCommunication::notificationArrived(const QDBusMessage &message)
{
    const QString owner = fenroOwner();
    // A received signal carries its sender's unique name, such as :1.42, so it is compared with
    // the resolved owner and not with BusName.
    if (owner.isEmpty() || message.service() != owner) {
        qCInfo(lcShell).noquote() << "finance: ignored a notification from" << message.service();
        return;
    }
    const QVariantList arguments = message.arguments();
    if (arguments.isEmpty())
        return;
    const QString name = arguments.at(0).toString();
    // A signal without a second argument gets empty user info: DNAccounts then clears the account
    // list and DBFenroRunning sets the running state to false.
    const QVariantMap userInfo = arguments.size() > 1 ? plain(arguments.at(1)).toMap() : QVariantMap();
    if (name == u"DNAccounts"_s)
        acceptAccounts(userInfo);
    else if (name == u"DBFenroRunning"_s)
        acceptFenroRunning(userInfo);
}

void InterAppCommunication::setAvailableAccounts(const QVariantList &accounts)
{
    // Posts nothing itself; acceptAccounts posts once the running state is set as well, so
    // listeners see both changes together.
    if (accounts == m_availableAccounts)
        return;
    m_availableAccounts = accounts;
}

void InterAppCommunication::acceptAccounts(const QVariantMap &userInfo)
{
    QVariantList accounts;
    // Only accounts with a name and an identifier are offered.
    for (const QVariant &each : userInfo.value(u"DNAccounts"_s).toList()) {
        const QVariantMap account = each.toMap();
        // A missing key reads as an empty string and is dropped the same way. Of three accounts,
        // one lacking its identifier, two reach the menu, with the tags 0 and 1.
        if (!account.value(u"DNAccountName"_s).toString().isEmpty() && !account.value(u"DNAccountIdentifier"_s).toString().isEmpty())
            accounts.append(account);
    }
    setAvailableAccounts(accounts);
    // An answer with an empty account list still proves that the application runs.
    m_fenroRunning = true;
    postUpdate();
}

void InterAppCommunication::acceptFenroRunning(const QVariantMap &userInfo)
{
    m_fenroRunning = userInfo.value(u"DNAppRunning"_s).toBool();
    postUpdate();
}

void InterAppCommunication::postUpdate()
{
    NotificationCenter::defaultCenter().post(UpdateInterAppMenuNotification, this);
}

bool InterAppCommunication::send(const QString &name, const QVariantMap &userInfo)
{
    const QString owner = fenroOwner();
    if (owner.isEmpty())
        return false;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(owner, ObjectPath, Interface, SignalName);
    signal << name << userInfo;
    // True means the signal was queued for sending, not that the application acted on it.
    return m_bus.send(signal);
}

bool InterAppCommunication::requestAccounts()
{
    return send(u"DNRequestAccounts"_s, {});
}

bool InterAppCommunication::addTransaction(const QVariantMap &transaction, const QString &accountIdentifier)
{
    QVariantMap userInfo;
    for (auto it = transaction.cbegin(); it != transaction.cend(); ++it)
        userInfo.insert(it.key(), busValue(it.value()));
    // Inserted after the loop, so that the chosen account replaces a value the transaction may
    // hold under the same key.
    userInfo.insert(u"DNAccountIdentifier"_s, accountIdentifier);
    return send(u"DNAddTransaction"_s, userInfo);
}

// The menu is returned without a parent, so the caller has to take ownership, as
// rebuildInterAppMenu does. The data numbers are -1 for the caption and 0 upwards for the items;
// an account's identifier travels in its item.
QMenu *InterAppCommunication::availableAccountsMenu(std::function<void(const QString &accountIdentifier)> chosen)
{
    auto *menu = new QMenu(u"Fenro"_s);
    // Its accounts on the bus prove it installed, wherever its desktop entry is.
    if (m_fenroRunning) {
        QAction *caption = menu->addAction(tr("Accounts:"));
        caption->setEnabled(false);
        caption->setData(-1);
        int tag = 0;
        for (const QVariant &each : std::as_const(m_availableAccounts)) {
            const QVariantMap account = each.toMap();
            auto *item = new ZYRMenuItem(u"   %1"_s.arg(account.value(u"DNAccountName"_s).toString()), menu);
            item->setData(tag++);
            item->setUniqueIdentifier(account.value(u"DNAccountIdentifier"_s).toString());
            QObject::connect(item, &QAction::triggered, menu, [item, chosen] {
                if (chosen)
                    chosen(item->uniqueIdentifier());
            });
            menu->addAction(item);
        }
    } else if (m_fenroInstalled) {
        QAction *launch = menu->addAction(tr("Launch Fenro"));
        launch->setData(0);
        connect(launch, &QAction::triggered, this, &InterAppCommunication::launchFenro);
    } else {
        QAction *learn = menu->addAction(tr("Learn About Fenro..."));
        learn->setData(0);
        connect(learn, &QAction::triggered, this, &InterAppCommunication::learnAboutFenro);
    }
    return menu;
}

void InterAppCommunication::launchFenro()
{
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DesktopEntry);
    // The entry is looked up afresh because the installed flag is a snapshot. startDetached tells
    // whether gio started, so a launch that gio itself fails to carry out isn't logged.
    if (entry.isEmpty() || !QProcess::startDetached(u"gio"_s, {u"launch"_s, entry}))
        qCWarning(lcShell) << "Juvo couldn't launch Fenro for interapp communication";
}

void InterAppCommunication::learnAboutFenro()
{
    const Defaults &defaults = Defaults::standard();
    const QString page = defaults.hasStoredValue(ProductPageKey) ? defaults.stringForKey(ProductPageKey) : u"https://zyrsoftware.com/fenro"_s;
    QDesktopServices::openUrl(QUrl(page));
}
