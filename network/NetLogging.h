#pragma once

#include <QLoggingCategory>

// Diagnostics of the data service ("server: ") and of the client's connection ("client: ").
Q_DECLARE_LOGGING_CATEGORY(lcNetServer)
Q_DECLARE_LOGGING_CATEGORY(lcNetClient)

// The few lines that go to standard output, the administrator's log of the connection.
void netWriteOut(const QString &line);
