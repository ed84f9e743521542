#include "foundation/QuitSignals.h"
#include "foundation/SharedInstances.h"
#include "network/service/ServerController.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

// The data service alone in its process, for the end-to-end tests: it listens from the
// base port given and says on standard output where; a second argument, when given, is its
// login deadline in milliseconds (0 keeps the usual one), a third the most connections it
// keeps open. Like the program at launch, it first loads (and upgrades)
// the client list of the data folder the user defaults name. SIGTERM and SIGINT end it as
// a quit does.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const quint16 base = arguments.value(1).toUShort();
    ServerController &service = ServerController::sharedInstance();
    if (const int deadline = arguments.value(2).toInt(); deadline > 0)
        service.setLoginDeadline(deadline);
    if (const int connections = arguments.value(3).toInt(); connections > 0)
        service.setConnectionLimits(connections, std::min(connections, ServerController::DefaultUnregisteredLimit));
    service.loadClientData();
    QTextStream out(stdout);
    if (base == 0 || !service.createAndSetUpServiceOnPort(base)) {
        QTextStream(stderr) << "not listening: " << service.serviceError() << Qt::endl;
        return 1;
    }
    out << "listening " << service.currentPort() << Qt::endl;
    QuitSignals::install(&QCoreApplication::quit);
    const int status = QCoreApplication::exec();
    SharedInstances::endAll();
    return status;
}
