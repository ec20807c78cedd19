/*
 * Implements the namespace fixture by running the ip tool as child commands and recording every
 * namespace, /etc/netns file and directory it creates, so TearDown can remove them in reverse
 * order of creation. SetUp skips unless the process runs as root with ip available, then deletes
 * namespaces left behind by earlier runs whose process has died. Namespace names carry the
 * creating process's id, which is how leftovers are told apart from the namespaces of a test
 * running at the same time. Probes are ended before the namespaces they run in are deleted.
 */
#include "NetnsFixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Joins the arguments with single spaces for the failure message; nothing is quoted, so the text
// is only for reading.
std::string Joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Logs a failing command on stderr so that a test failing on an assertion of the result shows
// which command it was.
bool RunLogged(const std::vector<std::string>& argv) {
  if (RunCommand(argv) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", Joined(argv).c_str());
  return false;
}

// Removes what an earlier run of these tests left behind when it died before its clean-up: only
// namespaces of our own prefix whose process is gone.
void RemoveLeftovers() {
  const std::string prefix = "qvsock-";
  std::istringstream list(CommandOutput({"ip", "netns", "list"}));
  std::string line;
  while (std::getline(list, line)) {
    // Only the part before the first space is the namespace name; anything after it is ignored.
    const std::string name = line.substr(0, line.find(' '));
    if (name.rfind(prefix, 0) != 0) continue;
    // Names look like qvsock-PID-SERIAL-ROLE, and strtol stops at the dash after the pid, so
    // "qvsock-4321-2-host" gives 4321.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // A namespace is removed only when kill with signal 0 fails with ESRCH, meaning no such
    // process. Namespaces of this process, of a live process, or of one that cannot be signalled
    // for another reason are kept.
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    RunLogged({"ip", "netns", "delete", name});
    for (const char* file : {"hosts", "resolv.conf", "nsswitch.conf"})
      std::remove(("/etc/netns/" + name + "/" + file).c_str());
    rmdir(("/etc/netns/" + name).c_str());
  }
}

}  // namespace

void NetnsTest::SetUp() {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: makes network namespaces";
  if (CommandOutput({"ip", "-V"}).empty()) GTEST_SKIP() << "needs the ip tool";
  RemoveLeftovers();
}

void NetnsTest::TearDown() {
  // Probes are ended first so that no process is still running inside a namespace when it is
  // deleted.
  probes_.clear();
  for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it)
    RunLogged({"ip", "netns", "delete", *it});
  for (const auto& f : etcFiles_) std::remove(f.c_str());
  // Files are removed before directories, and directories in reverse order, because rmdir only
  // removes empty directories.
  for (auto it = etcDirs_.rbegin(); it != etcDirs_.rend(); ++it) rmdir(it->c_str());
  namespaces_.clear();
  etcFiles_.clear();
  etcDirs_.clear();
}

std::string NetnsTest::AddNamespace(const std::string& role) {
  // The serial is shared by all tests in the process, so names made by one process never repeat.
  static int serial = 0;
  const std::string name = "qvsock-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + "-" + role;
  if (!RunLogged({"ip", "netns", "add", name})) return {};
  namespaces_.push_back(name);
  return name;
}

bool NetnsTest::Ip(const std::string& netns, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ip", "-n", netns};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunLogged(argv);
}

bool NetnsTest::IpBatch(const std::string& netns, const std::vector<std::string>& commands) {
  // mkstemp makes a unique file, which is closed and reopened by name. The inner block closes the
  // stream so the lines are flushed before ip reads them.
  char name[] = "/tmp/qvsock-batch-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return false;
  close(fd);
  {
    std::ofstream batch(name, std::ios::trunc);
    for (const auto& command : commands) batch << command << '\n';
  }
  const bool done = RunLogged({"ip", "-n", netns, "-batch", name});
  std::remove(name);
  return done;
}

bool NetnsTest::AddVeth(const std::string& netns, const std::string& device, const std::string& peerNetns,
                        const std::string& peer) {
  return Ip(netns, {"link", "add", device, "type", "veth", "peer", "name", peer, "netns", peerNetns});
}

bool NetnsTest::WaitForCarrier(const std::string& netns, const std::string& device, bool carrier) {
  // The kernel updates the carrier state a moment after the peer goes up or down.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string link = CommandOutput({"ip", "-n", netns, "-o", "link", "show", "dev", device});
    // A link counts as having a carrier only when its flag list is shown, NO-CARRIER is absent,
    // LOWER_UP is present and the state is UP. 100 attempts of 50 ms give up after about 5
    // seconds.
    const bool up = link.find("<") != std::string::npos && link.find("NO-CARRIER") == std::string::npos &&
                    link.find("LOWER_UP") != std::string::npos && link.find("state UP") != std::string::npos;
    if (up == carrier) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "%s in %s: carrier never became %d\n", device.c_str(), netns.c_str(), carrier);
  return false;
}

bool NetnsTest::WriteEtcFile(const std::string& netns, const std::string& file, const std::string& content) {
  for (const std::string& dir : {std::string("/etc/netns"), "/etc/netns/" + netns}) {
    // The shared /etc/netns stays: another test running beside this one may be using it.
    if (mkdir(dir.c_str(), 0755) == 0 && dir != "/etc/netns") etcDirs_.push_back(dir);
  }
  const std::string path = "/etc/netns/" + netns + "/" + file;
  std::ofstream out(path, std::ios::trunc);
  // The path is recorded before writing, so a file left by a failed write is still removed in
  // TearDown.
  etcFiles_.push_back(path);
  out << content;
  return static_cast<bool>(out.flush());
}

ProbeProcess& NetnsTest::StartProbe(const std::string& netns) {
  // unique_ptr keeps each ProbeProcess at a fixed address while probes_ grows, so the returned
  // reference stays valid until TearDown clears the list.
  probes_.push_back(std::make_unique<ProbeProcess>(netns));
  return *probes_.back();
}
