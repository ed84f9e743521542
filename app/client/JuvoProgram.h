#pragma once

#include <QStringList>

// The client program: its options, the platform it needs, the application object, the
// shell and the event loop.
namespace JuvoProgram {

// The edition code of the network client: the value of the bundle setting
// "ZYRBundleFramework" that "--network" gives. Any other value is the single-user edition.
inline const QString NetworkEditionCode = QStringLiteral("JuvoNetworkClient");

struct Options
{
    // The "ZYRBundleFramework" value.
    QString bundleFramework;
    // Documents to open: project files, search items, template folders.
    QStringList files;
    bool help = false;
    QString error;

    bool network() const { return bundleFramework == NetworkEditionCode; }
};

Options parseArguments(const QStringList &arguments);

// Under Wayland the program runs through XWayland: window placement needs X11. A platform
// the user chose stays.
void choosePlatform();

// SIGTERM and SIGINT quit the program as its Quit command does; false when they could not
// be caught.
bool quitOnSignals();

// Runs the program; the exit code.
int run(int argc, char **argv);

} // namespace JuvoProgram
