#pragma once

#include <functional>

// SIGTERM and SIGINT end the program as its own Quit does, through its event loop: the
// signal handler only writes a byte, and `quit` runs on the main thread, so that the
// program saves and ends its shared instances as at any quit. Main thread, once an
// application object stands.
namespace QuitSignals {

// False when the signals could not be caught.
bool install(std::function<void()> quit);

} // namespace QuitSignals
