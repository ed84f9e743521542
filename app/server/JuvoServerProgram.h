#pragma once

#include <QStringList>

// The server program: its options, the application object, the data service with its
// windows, and the event loop.
namespace JuvoServerProgram {

struct Options
{
    // The port to listen from; empty for the service's base port.
    QString port;
    // Template folders to take into the templates folder, as when opened from the file
    // manager.
    QStringList files;
    bool help = false;
    QString error;
};

Options parseArguments(const QStringList &arguments);

// Runs the program; the exit code.
int run(int argc, char **argv);

} // namespace JuvoServerProgram
