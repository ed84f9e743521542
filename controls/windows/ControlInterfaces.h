#pragma once

// The interface files of the kit's own windows ("GettingStarted", "ProgressWindow", "PopUpList").
namespace ControlInterfaces {

// Registers them with InterfaceFiles; InterfaceFiles calls it before its first use.
void registerAll();

} // namespace ControlInterfaces
