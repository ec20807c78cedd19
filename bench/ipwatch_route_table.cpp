// Whether what a CurrentAddress read costs grows with the routing table. Builds two network
// namespaces of its own, each with two veth interfaces and two default routes: one with 10 routes
// in all, one with 100,000 (host routes in 203.0.113.0/24, each address with many metrics). Then,
// in each, one read of TIdIPWatch::CurrentAddress with the real sockets module, and the floor: the
// system calls a lookup made before it asked the kernel for the default routes (uname, getifaddrs
// and the whole of /proc/net/route). Prints the ratios; targets 100,000 against 10 routes at most
// 1.5, and 10 routes against the floor at most 1.2. Needs root (it makes namespaces). On a busy
// machine run it with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true: the
// ratios are then those of the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "RatioReporter.h"
#include "SystemCallFloor.h"

namespace {

const std::string kPrefix = "qvbench-" + std::to_string(getpid());

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The namespaces, made at the start and removed at the end.
class Namespaces {
 public:
  Namespaces() { ok_ = Run("ip netns add " + kPrefix + "-peer") && Make("few", 6) && Make("many", 100000); }
  ~Namespaces() {
    for (const char* role : {"few", "many", "peer"}) Run("ip netns delete " + kPrefix + "-" + role);
  }
  Namespaces(const Namespaces&) = delete;
  Namespaces& operator=(const Namespaces&) = delete;
  bool Ok() const { return ok_; }

 private:
  static bool Make(const std::string& role, int otherRoutes) {
    const std::string ns = kPrefix + "-" + role, peer = kPrefix + "-peer";
    if (!Run("ip netns add " + ns)) return false;
    const std::string batchFile = "/tmp/" + ns + ".batch";
    {
      std::ofstream batch(batchFile, std::ios::trunc);
      const char* devices[][3] = {{"a0", "192.0.2.1/24", "192.0.2.254"},
                                  {"a1", "198.51.100.1/24", "198.51.100.254"}};
      for (const auto& d : devices) {
        const std::string peerName = role + d[0];
        batch << "link add " << d[0] << " type veth peer name " << peerName << " netns " << peer << "\n"
              << "addr add " << d[1] << " dev " << d[0] << "\n"
              << "link set " << d[0] << " up\n";
      }
      batch << "route add default via 198.51.100.254 dev a1 metric 100 onlink\n"
            << "route add default via 192.0.2.254 dev a0 metric 200 onlink\n";
      for (int i = 0; i < otherRoutes; ++i)
        batch << "route add 203.0.113." << i % 256 << "/32 dev a0 metric " << 1000 + i / 256 << "\n";
    }
    const bool made = Run("ip -n " + ns + " -batch " + batchFile) &&
                      Run("ip -n " + peer + " link set " + role + "a0 up") &&
                      Run("ip -n " + peer + " link set " + role + "a1 up");
    std::remove(batchFile.c_str());
    return made;
  }

  bool ok_ = false;
};

// Moves the calling thread into the namespace; the interface list, the netlink socket and
// /proc/thread-self/net/route all follow it.
bool Enter(const std::string& role) {
  const int fd = open(("/run/netns/" + kPrefix + "-" + role).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return entered;
}

void CurrentAddressIn(benchmark::State& state, const std::string& role) {
  std::unique_ptr<TIdIPWatch> watch;
  try {
    if (!Enter(role)) throw std::runtime_error("cannot enter the namespace");
    watch = std::make_unique<TIdIPWatch>(nullptr);
    watch->SetHistoryEnabled(false);  // a benchmark leaves no iphist.dat behind
    // Both interfaces are up, the one with the lowest-metric default route first, once the
    // carriers are there (a moment after the peers went up).
    std::string first;
    for (int attempt = 0; attempt < 100 && (first = watch->CurrentAddress()) != "198.51.100.1"; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (first != "198.51.100.1") throw std::runtime_error("the lookup answers " + first);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(watch->CurrentAddress());
}

void FloorIn(benchmark::State& state, const std::string& role) {
  if (!Enter(role)) {
    state.SkipWithError("cannot enter the namespace");
    return;
  }
  for (auto _ : state) floorcalls::AddressCalls();
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() != 0) {
    std::printf("needs root: the benchmark makes network namespaces\n");
    return 0;
  }
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  const Namespaces namespaces;
  if (!namespaces.Ok()) {
    std::printf("the namespaces could not be made (is the ip tool there?)\n");
    return 0;
  }
  benchmark::RegisterBenchmark("CurrentAddress/10routes", CurrentAddressIn, std::string("few"));
  benchmark::RegisterBenchmark("CurrentAddress/100000routes", CurrentAddressIn, std::string("many"));
  benchmark::RegisterBenchmark("ProcRouteFloor/10routes", FloorIn, std::string("few"));
  benchmark::RegisterBenchmark("ProcRouteFloor/100000routes", FloorIn, std::string("many"));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto print = [&](const char* what, const std::string& measured, const std::string& floor,
                         const char* target) {
    // With --benchmark_repetitions, the medians of the repetitions.
    const std::string median = "_median";
    auto ratio = reporter.Ratio(measured + median, floor + median);
    if (!ratio) ratio = reporter.Ratio(measured, floor);
    if (ratio)
      std::printf("%s: %.2f (%s)\n", what, *ratio, target);
    else
      std::printf("%s: unavailable\n", what);
  };
  print("CurrentAddress, 100,000 routes / 10 routes", "CurrentAddress/100000routes",
        "CurrentAddress/10routes", "target at most 1.5");
  print("CurrentAddress, 10 routes / floor with /proc/net/route", "CurrentAddress/10routes",
        "ProcRouteFloor/10routes", "target at most 1.2");
  print("floor, 100,000 routes / 10 routes (what reading /proc/net/route costs)",
        "ProcRouteFloor/100000routes", "ProcRouteFloor/10routes", "for comparison");
  return 0;
}
