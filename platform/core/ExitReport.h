// A failure that comes up while the program is being taken down at exit, after the message loop
// has ended, where no error box of the running program applies any more.
#pragma once

#include <string>

namespace qv {

// Reports TEXT (UTF-8) as "Quorvel: TEXT" on stderr. On Windows, where a GUI program's stderr goes
// nowhere a user sees, a GUI program also shows the text in a box titled "Quorvel" — unless the
// session is ending, which a box would hold up.
void ReportAtExit(const std::string& text);

// Called once the session is known to be ending: from then on nothing waits for the user.
void SessionIsEnding();

}  // namespace qv
