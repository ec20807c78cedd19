// Runs the Qt backend's tests on a session bus of their own (a dbus-daemon started here and
// stopped again) and Qt's offscreen platform: they reach no desktop of the machine. The bus ends
// with this process also when a test crashes it or it is killed (ctest's timeout): the kernel
// sends the daemon SIGTERM when its parent ends, so no daemon is left holding ctest's output open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

pid_t busDaemon = -1;

// Starts dbus-daemon with its address written to a pipe; empty when it cannot start.
std::string StartBus() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t parent = getpid();
  busDaemon = fork();
  if (busDaemon == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the tests ended before the request took hold
    const int none = open("/dev/null", O_RDWR);
    if (none >= 0) {
      dup2(none, STDIN_FILENO);
      dup2(none, STDOUT_FILENO);
    }
    const std::string fd = std::to_string(fds[1]);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
           ("--print-address=" + fd).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string address;
  char buffer[256];
  ssize_t got;
  while (address.find('\n') == std::string::npos && (got = read(fds[0], buffer, sizeof buffer)) > 0)
    address.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  if (address.empty()) return {};
  address.erase(address.find('\n'));
  return address;
}

void StopBus() {
  if (busDaemon <= 0) return;
  kill(busDaemon, SIGTERM);
  waitpid(busDaemon, nullptr, 0);
  busDaemon = -1;
}

}  // namespace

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
    const std::string address = StartBus();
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
  StopBus();
  return result;
}
