/*
 * Keeps a table from interface names to builder functions and creates windows from it on demand.
 * Every access goes through builders(), which registers the kit's own interfaces first.
 */
#include "controls/windows/InterfaceFiles.h"

#include "controls/ControlsLogging.h"
#include "controls/windows/ControlInterfaces.h"
#include "foundation/interface/UserInterfaceServices.h"

#include <QHash>
#include <QWidget>

namespace InterfaceFiles {

namespace {
    QHash<QString, Builder> &table()
    {
        static QHash<QString, Builder> interfaces;
        return interfaces;
    }

    // The kit's own interfaces are there before any lookup or change.
    QHash<QString, Builder> &builders()
    {
        static bool registering = false;
        if (!registering) {
            // Set before the call, because registerAll() comes back here through
            // registerInterface(); the flag then leads straight to the table instead of recursing.
            registering = true;
            ControlInterfaces::registerAll();
        }
        return table();
    }
} // namespace

void registerInterface(const QString &name, Builder builder)
{
    // A name that is already present gets the new builder.
    builders().insert(name, std::move(builder));
}

void unregisterInterface(const QString &name)
{
    builders().remove(name);
}

bool hasInterface(const QString &name)
{
    return builders().contains(name);
}

QWidget *load(const QString &name, QObject *owner)
{
    const auto it = builders().constFind(name);
    // An unknown name and a builder that returns null are reported alike.
    QWidget *window = it != builders().constEnd() ? (*it)(owner) : nullptr;
    if (!window) {
        qCWarning(lcControls).noquote() << QStringLiteral("Failed to load ") + name + QStringLiteral(".nib");
        UserInterfaceServices::current().beep();
    }
    return window;
}

} // namespace InterfaceFiles
