// A session bus of a test program's own: a dbus-daemon started as its child, which ends with it
// also when the program crashes or is killed (the kernel sends the daemon SIGTERM when its parent
// ends), so no daemon is left holding a pipe of whoever ran the program.
#pragma once

#include <string>

namespace qvtest {

// Starts the daemon; gives its address, or an empty text when it cannot start.
std::string StartPrivateBus();
// Stops the daemon started last, and waits for it.
void StopPrivateBus();

}  // namespace qvtest
