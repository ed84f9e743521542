/*
 * Binds the names of the kit's own windows to the static functions that build them. Registering
 * builds nothing; a builder runs when InterfaceFiles::load() is asked for its name.
 */
#include "controls/windows/ControlInterfaces.h"

#include "controls/windows/GettingStarted.h"
#include "controls/windows/InterfaceFiles.h"
#include "controls/windows/PopUpListController.h"
#include "controls/windows/ZYRProgressController.h"

namespace ControlInterfaces {

void registerAll()
{
    InterfaceFiles::registerInterface(QStringLiteral("GettingStarted"), GettingStarted::buildInterface);
    InterfaceFiles::registerInterface(QStringLiteral("ProgressWindow"), ZYRProgressController::buildInterface);
    InterfaceFiles::registerInterface(QStringLiteral("PopUpList"), PopUpListController::buildInterface);
}

} // namespace ControlInterfaces
