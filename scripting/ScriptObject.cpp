/*
 * Passes refusals on to the D-Bus call being answered: gone() and forbids() build the text, and
 * fail() hands it to the service, or logs it when no call is open.
 */
#include "scripting/ScriptObject.h"

#include "scripting/ScriptingLogging.h"
#include "scripting/ScriptingService.h"
#include "transfer/InterfaceHooks.h"

#include <utility>

using namespace Qt::StringLiterals;

ScriptObject::ScriptObject(ScriptingService &service, QString identifier, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_identifier(std::move(identifier))
{
}

void ScriptObject::fail(QDBusError::ErrorType type, const QString &reason) const
{
    if (!m_service.failCall(type, reason))
        qCInfo(lcScripting).noquote() << "script call failed:" << reason;
}

void ScriptObject::gone(const QString &what) const
{
    fail(QDBusError::UnknownObject, u"the %1 %2 no longer exists"_s.arg(what, m_identifier));
}

bool ScriptObject::forbids(const QString &rule, const QString &reason) const
{
    if (!InterfaceHooks::current().permissionRuleIsSet(rule))
        return false;
    // The refusal is already recorded here, so a caller that gets true only has to return.
    refuse(u"your permission rules forbid it: %1"_s.arg(reason));
    return true;
}
