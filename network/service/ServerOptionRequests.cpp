// The service's preference values that the workgroup shares, and the workgroup options a
// client reads after it logged in.

#include "network/service/ServerController.h"

#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/NetLogging.h"
#include "network/service/ServiceDataHooks.h"

namespace {

const QString UsersUseToDoItemsState = QStringLiteral("usersUseToDoItemsState");
const QString UsersUseCustomJobEventsState = QStringLiteral("usersUseCustomJobEventsState");

// The only defaults of the service a peer may read or set, all numbers; the rest of its
// settings (its login, port, paths) stay out of reach.
const QStringList &sharedPreferenceKeys()
{
    static const QStringList keys{QStringLiteral("leaveProjectsOpenAfterInvoicing"), QStringLiteral("compoundTaxes"), QStringLiteral("sumEachEventTax")};
    return keys;
}

bool optionIsOn(const QString &key)
{
    const QVariant state = Defaults::standard().objectForKey(key);
    return isNumber(state) && state.toLongLong() == 1;
}

// What a preset's share flag tells the clients along with the presets: the option as the
// administrator set it. Once for the process, unless a program installed its own already.
void installPresetOptionHooks()
{
    static const ServiceDataHooks hooks;
    if (const DataServiceHooks *previous = DataServiceHooks::exchange(&hooks))
        DataServiceHooks::setCurrent(previous);
}

} // namespace

void ServerController::registerOptionRequests()
{
    namespace Ops = NetServerOps;
    static const bool hooksInstalled = (installPresetOptionHooks(), true);
    Q_UNUSED(hooksInstalled);

    m_dispatch.handle<Ops::preferencesValueForKey>([](NetRequestContext &, const QString &key, const QString &) {
        return sharedPreferenceKeys().contains(key) ? Defaults::standard().objectForKey(key) : QVariant();
    });

    m_dispatch.handle<Ops::setPreferencesValue>([](NetRequestContext &, const QVariant &value, const QString &key, const QString &) {
        if (key.isEmpty()) {
            qCInfo(lcNetServer) << "tried to use nil key when setting a preference on server.";
            return;
        }
        if (!sharedPreferenceKeys().contains(key) || !(isNumber(value) || value.typeId() == QMetaType::Bool)) {
            qCInfo(lcNetServer) << "server: refused to set the preference" << key.left(100);
            return;
        }
        Defaults::standard().setValue(key, value);
    });

    // Absent reads as off and is written as off, so the administration window finds it.
    m_dispatch.handle<Ops::usersUseServerToDoItems>([](NetRequestContext &) {
        if (!Defaults::standard().hasStoredValue(UsersUseToDoItemsState))
            Defaults::standard().setValue(UsersUseToDoItemsState, 0);
        return optionIsOn(UsersUseToDoItemsState);
    });

    m_dispatch.handle<Ops::usersUseCustomJobEvents>([](NetRequestContext &) { return optionIsOn(UsersUseCustomJobEventsState); });
    m_dispatch.handle<Ops::serverCustomJobEvents>([](NetRequestContext &) { return serverCustomJobEvents(); });
}

QByteArray ServerController::serverCustomJobEvents()
{
    JobEventFactory::registerArchiveClasses();
    QString error;
    const QByteArray data = KeyedArchiver::archivedObjects(CustomJobEvents::sharedCustomJobEvents(), &error);
    if (data.isEmpty())
        qCWarning(lcNetServer).noquote() << "server: the shared presets cannot be archived:" << error;
    return data;
}

void ServerController::connectedUsersUseCustomJobEvents(const QVariantMap &userInfo)
{
    const bool uses = userInfo.value(UsersUseCustomJobEventsState).toInt() == 1;
    // Archived once: every client gets the same list.
    const QByteArray presets = serverCustomJobEvents();
    pushToEveryClient([uses, &presets](const QString &, const ConnectedClient &client) { client.proxy.setUsesServerJobEvents(uses, presets); });
}
