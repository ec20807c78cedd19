// Runs the Qt backend's tests on a session bus of their own (a dbus-daemon started here and
// stopped again, PrivateBus.h) and Qt's offscreen platform: they reach no desktop of the machine.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PrivateBus.h"

// Under LeakSanitizer (the suite's AddressSanitizer build): fontconfig, which Qt asks for fonts
// when a menu is made, keeps its configuration cache in allocations it never frees; that is the
// library's, not ours. Without the sanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  // Only a run needs the bus: listing the tests (which the build does) starts nothing. Read before
  // GoogleTest takes its own flags out of argv.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  ::testing::InitGoogleTest(&argc, argv);
  if (!listing) {
    const std::string address = qvtest::StartPrivateBus();
    if (address.empty()) {
      // Never the session bus of whoever runs the tests: one that cannot be reached instead.
      std::fprintf(stderr, "dbus-daemon could not start: the tests that need a bus skip\n");
      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-test-bus", 1);
    } else {
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
  }
  // Also for a listing: no display is needed, nor reached.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  qvtest::StopPrivateBus();
  return result;
}
