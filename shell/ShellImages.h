#pragma once

// The shell's images drawn in code: the connection's status icons, the application icon,
// the timers badge and the icons of the items beside the clock. Registered once by name.
namespace ShellImages {

void registerAll();

} // namespace ShellImages
