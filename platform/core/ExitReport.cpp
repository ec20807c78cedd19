/*
 * Reports exit failures on stderr alone; marking the session as ending changes nothing here.
 */
#include "ExitReport.h"

#include <cstdio>

namespace qv {

void ReportAtExit(const std::string& text) {
  std::fprintf(stderr, "Quorvel: %s\n", text.c_str());
}

void SessionIsEnding() {}

}  // namespace qv
