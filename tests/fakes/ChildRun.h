// Runs a piece of a test in a child process of its own, for what could hang the test or bring it
// down on a fault: the test sees a hang or a crash as an outcome it can report, and goes on.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Scratch.h"

// What a body run in a child came to.
struct ChildOutcome {
  bool finished = false;  // it ended on its own within the time allowed
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  std::string errors;     // what it wrote to stderr

  bool ExitedWith(int code) const { return finished && signal == 0 && exitCode == code; }

  std::string Describe() const {
    if (!finished) return "still running when the time was up (killed)";
    if (signal != 0) return std::string("ended by signal ") + strsignal(signal) + "; stderr: " + errors;
    return "exited with " + std::to_string(exitCode) + "; stderr: " + errors;
  }
};

// Forks; the child runs the body and exits with what it returns (an exception that escapes is exit
// code 125). The parent waits at most `bound` and kills the child, by its id, when it is still
// running then. The child's stderr is collected.
inline ChildOutcome RunInChild(const std::function<int()>& body,
                               std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  char name[] = "/tmp/quorvel-child-XXXXXX";
  const int log = mkstemp(name);
  if (log < 0) throw std::runtime_error("cannot make the child's stderr file");
  const std::string logPath = name;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(log);
    unlink(logPath.c_str());
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(log, STDERR_FILENO);
    close(log);
    int code = 125;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "exception of an unknown type\n");
    }
    std::fflush(nullptr);
    _exit(code);
  }
  close(log);
  ChildOutcome outcome;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      outcome.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (outcome.finished) {
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  }
  outcome.errors = FileBytes(logPath);
  unlink(logPath.c_str());
  return outcome;
}
