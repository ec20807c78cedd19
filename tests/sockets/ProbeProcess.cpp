/*
 * Starts child processes for the socket tests. Spawn forks and execs a command, optionally
 * redirecting its standard input and output. RunCommand and CommandOutput wait for the child to
 * end. ProbeProcess keeps the probe running behind two pipes. Ask writes one newline-ended
 * command, buffers bytes in pending_ until a whole line has arrived, and parses that line; any
 * bytes after it stay buffered for the next Ask. The destructor closes the probe's input first so
 * the probe can finish, then drains its output, and kills it only if it is still running.
 */
#include "ProbeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

namespace {

// Limit, in milliseconds, for one answer in Ask and for each wait while the destructor drains
// output.
constexpr int kAnswerTimeoutMs = 10000;

// Builds the null-terminated pointer array that execvp needs; the pointers point into argv's
// strings, so argv must outlive the result.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> c;
  for (const auto& a : argv) c.push_back(const_cast<char*>(a.c_str()));
  c.push_back(nullptr);
  return c;
}

// Forks and runs the command with the given descriptors as its standard input and output (-1:
// keep the test's own).
pid_t Spawn(const std::vector<std::string>& argv, int in, int out) {
  // Built before fork, so the child only calls dup2 and execvp on data that is already prepared.
  const std::vector<char*> args = Argv(argv);
  const pid_t pid = fork();
  // The parent returns the child's pid, or -1 when fork failed; only the child goes on.
  if (pid != 0) return pid;
  // The dup2 copies stay open across exec, while the O_CLOEXEC pipe ends themselves close in the
  // child.
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  execvp(args[0], args.data());
  // Reached only when execvp failed; _exit skips the exit handlers and stream flushes the child
  // inherited, and 127 is the shell's status for a command that could not be run.
  _exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  // Retries when a signal interrupts the wait; any other failure gives -1.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by a signal, such as the SIGKILL from ~ProbeProcess, also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunCommand(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, -1, -1);
  return pid < 0 ? -1 : Wait(pid);
}

std::string CommandOutput(const std::vector<std::string>& argv) {
  int pipeFds[2];
  // O_CLOEXEC keeps the read end out of the child; the write end reaches it only as its dup2'd
  // standard output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = Spawn(argv, -1, pipeFds[1]);
  // The parent must drop its own write end, or the read loop would never see end of file.
  close(pipeFds[1]);
  std::string output;
  char buffer[1024];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  // Reaps the child once its output has ended; its exit status is not used.
  if (pid > 0) Wait(pid);
  return output;
}

ProbeReply ParseProbeReply(const std::string& line) {
  ProbeReply reply;
  reply.raw = line;
  std::istringstream words(line);
  std::string status;
  words >> status;
  if (status == "error") {
    words >> reply.error;
    return reply;
  }
  if (status != "ok") return reply;
  reply.ok = true;
  // A missing or non-numeric field fails the stream, so the address loop then adds nothing.
  words >> reply.name >> reply.type >> reply.length >> reply.aliases;
  std::string address;
  while (words >> address) reply.addresses.push_back(address);
  return reply;
}

ProbeProcess::ProbeProcess(const std::string& netns, const std::vector<std::string>& wrapper) {
  // A probe that died must fail the test, not kill it through a write to its closed input.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // On failure pid_ stays -1, so Ask answers empty and the destructor does nothing.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> argv{"ip", "netns", "exec", netns};
  argv.insert(argv.end(), wrapper.begin(), wrapper.end());
  argv.push_back(QV_WSPROBE);
  pid_ = Spawn(argv, in[0], out[1]);
  // The parent closes the child's ends so that each side sees end of file once the other side
  // closes its own end.
  close(in[0]);
  close(out[1]);
  toProbe_ = in[1];
  fromProbe_ = out[0];
}

ProbeProcess::~ProbeProcess() {
  if (toProbe_ >= 0) close(toProbe_);  // the probe ends at the end of its input
  if (pid_ > 0) {
    pollfd p{fromProbe_, POLLIN, 0};
    char sink[256];
    // Drain what is left so the probe is never stuck writing, then reap it.
    while (poll(&p, 1, kAnswerTimeoutMs) > 0 && read(fromProbe_, sink, sizeof sink) > 0) {
    }
    // A result of 0 means the probe is still running after the drain ended by timeout or end of
    // output, so it is killed and then reaped.
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      Wait(pid_);
    }
  }
  if (fromProbe_ >= 0) close(fromProbe_);
}

ProbeReply ProbeProcess::Ask(const std::string& command) {
  // A probe that never started gives an empty reply, with raw empty.
  if (pid_ <= 0) return {};
  const std::string line = command + "\n";
  // A short or failed write gives an empty reply; with SIGPIPE ignored, a dead probe shows up here
  // as an error.
  if (write(toProbe_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  for (;;) {
    // Buffered bytes are checked first, because one read may have brought more than one line.
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string answer = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return ParseProbeReply(answer);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fromProbe_, POLLIN, 0};
    // A timeout or a failed poll goes back round, and the deadline check above then ends the loop.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fromProbe_, buffer, sizeof buffer);
    // End of file or a read error means the probe has gone.
    if (n <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}
