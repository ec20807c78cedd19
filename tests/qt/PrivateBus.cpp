/*
 * Starts a dbus-daemon as a forked child that writes its address into a pipe, and later stops it
 * by pid. StartPrivateBus stores the child's pid in busDaemon, which StopPrivateBus reads and
 * resets, so only the most recent daemon is tracked. If fork fails, busDaemon stays -1, the read
 * sees end of file and the address comes back empty.
 */
#include "PrivateBus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

namespace {
pid_t busDaemon = -1;
}  // namespace

std::string StartPrivateBus() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // Taken before fork so the child can tell from getppid whether its parent already ended.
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
  // Reads until a newline or end of file; a failed exec closes the pipe with nothing written.
  while (address.find('\n') == std::string::npos && (got = read(fds[0], buffer, sizeof buffer)) > 0)
    address.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  if (address.empty()) return {};
  address.erase(address.find('\n'));
  return address;
}

void StopPrivateBus() {
  if (busDaemon <= 0) return;
  kill(busDaemon, SIGTERM);
  waitpid(busDaemon, nullptr, 0);
  busDaemon = -1;
}

}  // namespace qvtest
