// SIGTERM, SIGINT and SIGHUP (logout, `kill`, a session manager, Ctrl+C) as a close request: the
// handler only writes a byte into a pipe, and the loop reads it and asks the program to close.
#pragma once

#include <functional>

namespace qtui {

// Installs the handlers; `closeRequest` runs from the loop, once per burst of signals. Needs the
// QApplication. Calling it again replaces the request. The handlers stay to the end of the
// process: a signal while the shutdown runs leaves it to finish.
void CatchCloseSignals(std::function<void()> closeRequest);

}  // namespace qtui
