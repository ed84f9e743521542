/*
 * Refuses a guarded column, raising the alert as it does so, when the network edition's current
 * rules contain its identifier.
 */
#include "shell/hooks/RuleColumnPermissions.h"

#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientGateway.h"
#include "transfer/InterfaceHooks.h"

bool RuleColumnPermissions::mayShowColumn(const QString &identifier) const
{
    if (ApplicationHooks::current().singleUserVersion() || !InterfaceHooks::current().permissionRuleIsSet(identifier))
        return true;
    NetClientGateway::runPermissionsAlertPanel();
    return false;
}
