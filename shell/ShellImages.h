#pragma once

// The shell's images drawn in code: the connection's status icons, the application icon,
// the timers badge and the menu-bar item's icons. Registered once by name.
namespace ShellImages {

void registerAll();

} // namespace ShellImages
