// Text that comes from the system in its own encoding, as the program shows it (UTF-8).
#pragma once

#include <string>

namespace qv {

// Windows hands its "ANSI" functions' texts (gethostname's host name among them) in the system's
// ANSI code page, cp1250 on a Czech system: these come out as UTF-8. On Linux the system's texts
// are UTF-8 already and come out as they are.
std::string SystemTextToUtf8(const std::string& text);

}  // namespace qv
