// What one status check costs when the watch thread has the GUI thread run it through the
// synchronise queue, against the same check called directly on the GUI thread; and the queue's own
// cost, an empty call synchronised against an empty direct call. Uses the real sockets module.
// Prints "ratio: X", the synchronised check's time over the direct one's.
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "Synchronize.h"
#include "Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Per call, directly on this (the GUI) thread.
double Direct(const std::function<void()>& call, int count) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) call();
  return Microseconds(Clock::now() - start) / count;
}

// Per call, asked for by another thread while this one waits for it and runs the queue.
double Synchronised(const std::function<void()>& call, int count) {
  TThread asker(true, [&] {
    for (int i = 0; i < count; ++i) Synchronize(call);
  });
  const auto start = Clock::now();
  asker.Resume();
  asker.WaitFor();
  return Microseconds(Clock::now() - start) / count;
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
  const std::function<void()> check = [&] { watch->UpdateStatus(watch.get()); };
  volatile int sink = 0;
  const std::function<void()> empty = [&] { sink = sink + 1; };

  constexpr int kCount = 5000;
  Direct(check, 100);  // warm up
  const double directCheck = Direct(check, kCount);
  const double syncedCheck = Synchronised(check, kCount);
  const double directEmpty = Direct(empty, kCount * 10);
  const double syncedEmpty = Synchronised(empty, kCount);

  std::printf("status check: direct %.2f us, synchronised %.2f us\n", directCheck, syncedCheck);
  std::printf("empty call:   direct %.3f us, synchronised %.2f us (the queue's own cost)\n", directEmpty,
              syncedEmpty);
  std::printf("ratio: %.2f\n", syncedCheck / directCheck);
  return 0;
}
