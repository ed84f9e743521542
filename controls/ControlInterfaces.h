#pragma once

// The interface files of the kit's own windows ("GettingStarted", "ProgressWindow").
namespace ControlInterfaces {

// Registers them with InterfaceFiles; InterfaceFiles calls it before its first use.
void registerAll();

} // namespace ControlInterfaces
