// Background watching for real: an active IP watch component over the real sockets module, inside
// a network namespace of the test's own, while the interface's address is added, changed and
// removed. Needs root (skipped otherwise).
//
// The component must see the namespace's interfaces, so the body runs in a process started inside
// it: this program again, through `ip netns exec`, running NamespaceBody.FollowTheAddress alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "Pump.h"
#include "Scratch.h"
#include "Synchronize.h"

using namespace std::chrono_literals;
using quorvel_test::PumpFor;
using quorvel_test::PumpUntil;

namespace {

constexpr const char* kBodyVariable = "QUORVEL_THREADS_NETNS_DEVICE";

// Runs a command to its end; gives its exit status, -1 when it could not run or was killed.
int RunCommand(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Ip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv) == 0;
}

// Namespaces made by this process, removed again however the test ends.
class Namespaces {
 public:
  ~Namespaces() {
    for (const auto& name : names_) Ip({"netns", "del", name});
  }
  std::string Add(const std::string& role) {
    const std::string name = "qvthreads-" + std::to_string(getpid()) + "-" + role;
    if (!Ip({"netns", "add", name})) return {};
    names_.push_back(name);
    return name;
  }

 private:
  std::vector<std::string> names_;
};

std::string OwnProgram() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

TEST(WatchInANetworkNamespace, FollowsTheInterfaceAddressOnlineAndOffline) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: makes network namespaces";
  Namespaces namespaces;
  const std::string watched = namespaces.Add("w");
  const std::string peer = namespaces.Add("p");
  ASSERT_FALSE(watched.empty());
  ASSERT_FALSE(peer.empty());
  // Both ends of the pair live in the test's namespaces, never in the host's.
  ASSERT_TRUE(Ip(
      {"-n", watched, "link", "add", "qvwatch0", "type", "veth", "peer", "name", "qvpeer0", "netns", peer}));
  ASSERT_TRUE(Ip({"-n", watched, "link", "set", "lo", "up"}));
  ASSERT_TRUE(Ip({"-n", watched, "link", "set", "qvwatch0", "up"}));
  ASSERT_TRUE(Ip({"-n", peer, "link", "set", "qvpeer0", "up"}));

  const std::string self = OwnProgram();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(RunCommand({"ip", "netns", "exec", watched, "env", std::string(kBodyVariable) + "=qvwatch0", self,
                        "--gtest_filter=NamespaceBody.FollowTheAddress"}),
            0)
      << "the body inside the namespace failed; its report is above";
}

TEST(NamespaceBody, FollowTheAddress) {
  const char* device = std::getenv(kBodyVariable);
  if (!device) GTEST_SKIP() << "the body of WatchInANetworkNamespace, run inside its namespace";
  const std::string dev = device;
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  TempDir dir;
  const std::string file = dir.File("iphist.dat");

  struct Seen {
    bool onMainThread;
    bool online;
    std::string previous;
    std::string history;
  };
  std::vector<Seen> events;
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  watch->SetHistoryFilename(file);
  watch->SetWatchInterval(100);
  watch->OnStatusChanged = [&](TObject* sender) {
    auto* w = static_cast<TIdIPWatch*>(sender);
    events.push_back({IsMainThread(), w->Online(), w->PreviousAddress(), w->AddressHistory().Text()});
  };
  // No address yet: the machine's own name gives 127.0.0.1 alone.
  EXPECT_EQ(watch->CurrentAddress(), "127.0.0.1");
  watch->SetActive(true);
  PumpFor(350ms);
  EXPECT_FALSE(watch->Online());
  EXPECT_TRUE(events.empty());

  ASSERT_TRUE(Ip({"addr", "add", "192.0.2.10/24", "dev", dev}));
  ASSERT_TRUE(PumpUntil([&] { return watch->Online(); }, 5000ms));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].online);
  EXPECT_EQ(events[0].previous, "");
  EXPECT_EQ(events[0].history, "");

  // Another usable address while online: nothing to tell, nothing recorded.
  ASSERT_TRUE(Ip({"addr", "add", "198.51.100.20/24", "dev", dev}));
  ASSERT_TRUE(Ip({"addr", "del", "192.0.2.10/24", "dev", dev}));
  EXPECT_EQ(watch->CurrentAddress(), "198.51.100.20");
  PumpFor(350ms);
  EXPECT_TRUE(watch->Online());
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(watch->AddressHistory().Count(), 0);

  // Gone: offline, and the address in use then is remembered.
  ASSERT_TRUE(Ip({"addr", "del", "198.51.100.20/24", "dev", dev}));
  ASSERT_TRUE(PumpUntil([&] { return !watch->Online(); }, 5000ms));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[1].online);
  EXPECT_EQ(events[1].previous, "198.51.100.20");
  EXPECT_EQ(events[1].history, "198.51.100.20\r\n");

  // Back with a third address: online again, the history and PreviousAddress stay.
  ASSERT_TRUE(Ip({"addr", "add", "203.0.113.5/24", "dev", dev}));
  ASSERT_TRUE(PumpUntil([&] { return watch->Online(); }, 5000ms));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].previous, "198.51.100.20");
  EXPECT_EQ(events[2].history, "198.51.100.20\r\n");
  for (const auto& seen : events) EXPECT_TRUE(seen.onMainThread);

  // At destruction the address in use enters the history, and the file holds exactly that.
  watch.reset();
  EXPECT_EQ(FileBytes(file), "198.51.100.20\r\n203.0.113.5\r\n");
}
