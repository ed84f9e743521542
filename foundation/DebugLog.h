#pragma once

#include "foundation/settings/Defaults.h"

#include <QString>

// Writes message to the log, always.
void ZYRFDebugLog(const QString &message);

// Writes message to the log only when the user default defaultsKey is YES.
void ZYRFConditionalLog(const QString &defaultsKey, const QString &message, const Defaults &defaults = Defaults::standard());
