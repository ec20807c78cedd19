// Whether the Qt platform the environment asks for can start. Qt ends the process with a fatal
// error when it cannot (no X server, no Wayland compositor, no plugin of that name); the program
// asks first and says why instead.
#pragma once

#include <string>

namespace qtui {

// Empty when the platform (or one of a ';'-separated list in QT_QPA_PLATFORM, tried in order as Qt
// does) can start; otherwise why not, as "cannot open the display: ...".
std::string CheckPlatform();

}  // namespace qtui
