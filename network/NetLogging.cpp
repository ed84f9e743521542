/*
 * Defines both logging categories and writes given text to standard output, flushed at once.
 */
#include "network/NetLogging.h"

#include <QTextStream>

Q_LOGGING_CATEGORY(lcNetServer, "juvo.network.server")
Q_LOGGING_CATEGORY(lcNetClient, "juvo.network.client")

void netWriteOut(const QString &line)
{
    QTextStream out(stdout);
    out << line;
    out.flush();
}
