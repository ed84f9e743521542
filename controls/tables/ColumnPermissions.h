#pragma once

#include "foundation/Hook.h"

#include <QString>

// Whether the user may be shown a guarded column (balances, rates). The connection
// installs the permission rules here; it shows the refusal alert itself. Without them
// every column may be shown.
class ColumnPermissions : public Hook<ColumnPermissions>
{
public:
    virtual ~ColumnPermissions() = default;
    virtual bool mayShowColumn(const QString &identifier) const;
};
