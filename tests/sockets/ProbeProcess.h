// Runs commands for the namespace tests: plain commands to the end, and the lookup probe as a
// process the test talks to a line at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs the command and gives its exit status, or -1 when it could not be run or was killed.
// Its output goes to the test's own output.
int RunCommand(const std::vector<std::string>& argv);

// Runs the command and gives what it printed on standard output.
std::string CommandOutput(const std::vector<std::string>& argv);

// One answer of the probe.
struct ProbeReply {
  std::string raw;  // the line as printed; empty when the probe did not answer
  bool ok = false;
  int error = 0;  // the module's error code when not ok
  std::string name;
  int type = 0;
  int length = 0;
  int aliases = 0;
  std::vector<std::string> addresses;
};

ProbeReply ParseProbeReply(const std::string& line);

class ProbeProcess {
 public:
  // Starts the probe inside the network namespace, through `ip netns exec`, under `wrapper` (a
  // command that runs the command after it, such as strace) when one is given.
  explicit ProbeProcess(const std::string& netns, const std::vector<std::string>& wrapper = {});
  ~ProbeProcess();
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  // Sends one command and waits for its answer, a few seconds at most.
  ProbeReply Ask(const std::string& command);

 private:
  pid_t pid_ = -1;
  int toProbe_ = -1;
  int fromProbe_ = -1;
  std::string pending_;
};
