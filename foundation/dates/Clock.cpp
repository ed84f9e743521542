#include "foundation/dates/Clock.h"

#include <QFile>

#include <ctime>

namespace {
// While TZ is unset, the C library checks the zone file again on every local-time
// conversion, a quarter of the time of loading a data folder. Naming the file makes it
// keep the zone it read; a zone changed while the program runs applies from its next start.
void keepLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}
Q_CONSTRUCTOR_FUNCTION(keepLocalTimeZone)
} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}
