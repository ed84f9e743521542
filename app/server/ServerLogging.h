#pragma once

#include <QLoggingCategory>

// Diagnostics of the server program's own windows.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
