// What one lookup of the machine's own name costs through the sockets module, against the floor
// of the system calls it cannot do without: the node name, the interface list and the routing
// table. Prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ModuleLoader.h"
#include "RatioReporter.h"
#include "SystemCallFloor.h"
#include "WinsockAbi.h"

namespace {

struct Module {
  Module() {
    SetModuleSearchDirs({QUORVEL_MODULE_DIR});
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
  for (auto _ : state) floorcalls::AddressCalls();
}

BENCHMARK(BM_ModuleOwnNameLookup);
BENCHMARK(BM_SystemCallFloor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (const auto ratio = reporter.Ratio("BM_ModuleOwnNameLookup", "BM_SystemCallFloor"))
    std::printf("own-name lookup through the module / system-call floor: %.2f\n", *ratio);
  return 0;
}
