// What one lookup of the machine's own name costs through the sockets module, against the floor
// of the system calls it cannot do without: the node name, the interface list and the routing
// table. Prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "ModuleLoader.h"
#include "WinsockAbi.h"

namespace {

struct Module {
  Module() {
    SetModuleSearchDirs({QV_MODULE_DIR});
    handle = LoadModule("wsock32.dll");
    startup = reinterpret_cast<QvWSAStartupFn>(GetEntryPoint(handle, "WSAStartup"));
    cleanup = reinterpret_cast<QvWSACleanupFn>(GetEntryPoint(handle, "WSACleanup"));
    lookup = reinterpret_cast<QvGethostbynameFn>(GetEntryPoint(handle, "gethostbyname"));
    QvWSAData data;
    started = startup && cleanup && lookup && startup(0x0101, &data) == 0;
  }
  ~Module() {
    if (started) cleanup();
    FreeModule(handle);
  }
  ModuleHandle handle = nullptr;
  QvWSAStartupFn startup = nullptr;
  QvWSACleanupFn cleanup = nullptr;
  QvGethostbynameFn lookup = nullptr;
  bool started = false;
};

std::string NodeName() {
  utsname u;
  return uname(&u) == 0 ? u.nodename : "";
}

void BM_ModuleOwnNameLookup(benchmark::State& state) {
  static Module module;
  if (!module.started) {
    state.SkipWithError("the sockets module did not load and start");
    return;
  }
  const std::string own = NodeName();
  for (auto _ : state) benchmark::DoNotOptimize(module.lookup(own.c_str()));
}

void BM_SystemCallFloor(benchmark::State& state) {
  for (auto _ : state) {
    utsname u;
    benchmark::DoNotOptimize(uname(&u));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) freeifaddrs(list);
    const int fd = open("/proc/net/route", O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(buffer);
  }
}

BENCHMARK(BM_ModuleOwnNameLookup);
BENCHMARK(BM_SystemCallFloor);

// Keeps each benchmark's time per iteration, to print the ratio at the end.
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
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto module = reporter.times.find("BM_ModuleOwnNameLookup");
  const auto floor = reporter.times.find("BM_SystemCallFloor");
  if (module != reporter.times.end() && floor != reporter.times.end() && floor->second > 0)
    std::printf("own-name lookup through the module / system-call floor: %.2f\n",
                module->second / floor->second);
  return 0;
}
