// What one read of TIdIPWatch::CurrentAddress costs with the real sockets module, against the
// floor of the system calls the lookup cannot do without: the node name (uname), the interface
// list (getifaddrs) and the routing table (/proc/net/route). Prints "ratio: X", the component's
// time over the floor's; the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "RatioReporter.h"
#include "SystemCallFloor.h"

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
  for (auto _ : state) floorcalls::AddressCalls();
}

BENCHMARK(BM_CurrentAddress);
BENCHMARK(BM_SystemCallFloor);

}  // namespace

int main(int argc, char** argv) {
  // The module the program ships, from the build tree's library folder.
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ratio = reporter.Ratio("BM_CurrentAddress", "BM_SystemCallFloor");
  if (!ratio) {
    std::printf("ratio: unavailable (the sockets module in %s did not serve the lookup)\n",
                QUORVEL_MODULE_DIR);
    return 0;
  }
  std::printf("ratio: %.2f\n", *ratio);
  return 0;
}
