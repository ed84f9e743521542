/*
 * Turns the command line into options, then either prints the usage text or starts the service and
 * runs the event loop until the program quits. Parsing needs no application object, so it works on
 * a plain list of strings. Running has a fixed order: the application object first, the given
 * templates before the service starts, and the shared instances ended last.
 */
#include "app/server/JuvoServerProgram.h"

#include "app/client/JuvoProgram.h"
#include "app/server/ServerAppController.h"
#include "app/server/ServerLogging.h"
#include "foundation/SharedInstances.h"
#include "network/service/ServerController.h"

#include <QApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const char Usage[] = "Usage: juvo-server [--port PORT] [TEMPLATE.juvtemplate...]\n"
                     "  --port PORT  listen from this port (else 5345), trying the four above it too\n"
                     "  TEMPLATE     copy the template folder into the server's templates\n";

} // namespace

JuvoServerProgram::Options JuvoServerProgram::parseArguments(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--port"_s) {
            bool number = false;
            // value() answers an empty string past the end of the list, so a trailing --port fails
            // the number check. 70000 converts but is above 65535, so it is refused as well.
            const uint port = arguments.value(i + 1).toUInt(&number);
            if ((!number || port == 0 || port > 65535) && options.error.isEmpty())
                options.error = u"--port needs a port number"_s;
            // The value is consumed even when it is bad; otherwise the loop would read it again as
            // a template or an option.
            options.port = arguments.value(++i);
        } else if (argument == u"--help"_s || argument == u"-h"_s) {
            options.help = true;
        } else if (argument.startsWith(u'-')) {
            // The first error is the one reported; later ones do not replace it.
            if (options.error.isEmpty())
                options.error = u"unknown option: %1"_s.arg(argument);
        } else {
            options.files.append(argument);
        }
    }
    return options;
}

int JuvoServerProgram::run(int argc, char **argv)
{
    JuvoProgram::choosePlatform();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(u"ZYR Software"_s);
    QApplication::setApplicationName(u"Juvo Server"_s);
    QApplication::setApplicationDisplayName(u"Juvo Server"_s);
    QApplication::setDesktopFileName(u"juvo-server"_s);
    const Options options = parseArguments(QApplication::arguments());
    // Usage that was asked for goes to standard output with code 0, usage after an error to
    // standard error with code 2.
    if (options.help || !options.error.isEmpty()) {
        if (!options.error.isEmpty())
            std::fprintf(stderr, "juvo-server: %s\n", qPrintable(options.error));
        std::fputs(Usage, options.help ? stdout : stderr);
        return options.help ? 0 : 2;
    }
    QApplication::setQuitOnLastWindowClosed(true);
    JuvoProgram::quitOnSignals();
    int code = 0;
    {
        // The inner block destroys the controller before the shared instances are ended below.
        ServerAppController controller(ServerController::sharedInstance());
        for (const QString &file : options.files) {
            if (ServerAppController::openFile(file) != ServerAppController::TemplateCopy::Copied)
                qCWarning(lcServer).noquote() << "did not take the template" << file;
        }
        controller.start(options.port);
        code = QApplication::exec();
    }
    // While the application stands: the shared instances' windows, timers and sockets need it.
    SharedInstances::endAll();
    return code;
}
