#pragma once

#include "controls/tables/ColumnPermissions.h"

// A guarded column may be shown unless the user's rules name its identifier with YES; the
// single-user edition knows no rules. A refusal shows the "Restricted Permission" alert.
class RuleColumnPermissions : public ColumnPermissions
{
public:
    bool mayShowColumn(const QString &identifier) const override;
};
