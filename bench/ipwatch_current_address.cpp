// What one read of TIdIPWatch::CurrentAddress costs with the real sockets module, against the
// floor of the system calls the lookup cannot do without: the node name (uname), the interface
// list (getifaddrs) and the routing table (/proc/net/route). Prints "ratio: X", the component's
// time over the floor's; the target is at most 1.5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IdIPWatch.h"
#include "ModuleLoader.h"

namespace {

void BM_CurrentAddress(benchmark::State& state) {
  std::unique_ptr<TIdIPWatch> watch;
  try {
    watch = std::make_unique<TIdIPWatch>(nullptr);
    watch->SetHistoryEnabled(false);  // a benchmark leaves no iphist.dat behind
    watch->CurrentAddress();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(watch->CurrentAddress());
}

void BM_SystemCallFloor(benchmark::State& state) {
  char buffer[4096];
  for (auto _ : state) {
    utsname name;
    benchmark::DoNotOptimize(uname(&name));
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) freeifaddrs(interfaces);
    const int fd = open("/proc/net/route", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      close(fd);
    }
    benchmark::DoNotOptimize(buffer);
  }
}

BENCHMARK(BM_CurrentAddress);
BENCHMARK(BM_SystemCallFloor);

// Keeps each benchmark's real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (!run.error_occurred && run.iterations > 0) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // The module the program ships, from the build tree's library folder.
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto watch = reporter.times.find("BM_CurrentAddress");
  const auto floor = reporter.times.find("BM_SystemCallFloor");
  if (watch == reporter.times.end() || floor == reporter.times.end() || floor->second <= 0) {
    std::printf("ratio: unavailable (the sockets module in %s did not serve the lookup)\n",
                QUORVEL_MODULE_DIR);
    return 0;
  }
  std::printf("ratio: %.2f\n", watch->second / floor->second);
  return 0;
}
