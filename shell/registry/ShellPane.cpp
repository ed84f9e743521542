#include "shell/registry/ShellPane.h"

void ShellPane::updateForPermissionSettings(const QVariantMap &) { }

void ShellPane::beginSearch(const QString &, int) { }

void ShellPane::setIsSelectedPane(bool) { }
