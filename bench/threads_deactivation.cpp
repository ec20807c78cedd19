// How long setting Active to false blocks the GUI thread, over 100 runs with the default
// WatchInterval, against its bound: one 500 ms slice plus one status check (the check the thread
// may be waiting for runs during the wait). The runs stop at points spread evenly over one cycle.
// Prints the latencies and "ratio: X", the longest over the bound; the target is at most 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "Synchronize.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The GUI thread's part: there is no message loop here, so run the queue as calls come.
void RunQueueFor(std::chrono::milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    CheckSynchronize();
    WaitForSynchronize([] { return false; }, std::chrono::milliseconds(5));
  }
}

}  // namespace

int main() {
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  std::unique_ptr<TIdIPWatch> watch;
  try {
    watch = std::make_unique<TIdIPWatch>(nullptr);
    watch->SetHistoryEnabled(false);  // leaves no iphist.dat behind
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot start the stack: %s\n", error.what());
    return 1;
  }

  // One status check, as the wait may have to run it.
  constexpr int kChecks = 200;
  const auto checkStart = Clock::now();
  for (int i = 0; i < kChecks; ++i) watch->UpdateStatus(watch.get());
  const double check = Milliseconds(Clock::now() - checkStart) / kChecks;

  constexpr int kRuns = 100;
  std::vector<double> latencies;
  for (int run = 0; run < kRuns; ++run) {
    watch->SetActive(true);
    RunQueueFor(std::chrono::milliseconds(run * 1000 / kRuns));
    const auto start = Clock::now();
    watch->SetActive(false);
    latencies.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(latencies.begin(), latencies.end());
  const double bound = 500.0 + check;
  std::printf(
      "deactivation over %d runs (WatchInterval 1000): median %.2f ms, 95th %.2f ms, longest %.2f ms\n",
      kRuns, latencies[kRuns / 2], latencies[kRuns * 95 / 100], latencies.back());
  std::printf("bound: one 500 ms slice + one check (%.3f ms) = %.3f ms\n", check, bound);
  std::printf("ratio: %.3f\n", latencies.back() / bound);
  return 0;
}
