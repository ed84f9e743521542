/*
 * Ties interface names to the functions that build them, so that InterfaceFiles can find a builder
 * by name. A new window of the kit needs its own entry in registerAll().
 */
#include "controls/ControlInterfaces.h"

#include "controls/GettingStarted.h"
#include "controls/InterfaceFiles.h"
#include "controls/PopUpListController.h"
#include "controls/ZYRProgressController.h"

namespace ControlInterfaces {

void registerAll()
{
    InterfaceFiles::registerInterface(QStringLiteral("GettingStarted"), GettingStarted::buildInterface);
    InterfaceFiles::registerInterface(QStringLiteral("ProgressWindow"), ZYRProgressController::buildInterface);
    InterfaceFiles::registerInterface(QStringLiteral("PopUpList"), PopUpListController::buildInterface);
}

} // namespace ControlInterfaces
