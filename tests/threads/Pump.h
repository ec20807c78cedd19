// The GUI thread's part in the tests. There is no message loop: the test's own thread, the
// program's first thread, runs the queued synchronised calls itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

#include "Synchronize.h"

namespace quorvel_test {

using Clock = std::chrono::steady_clock;

// Runs queued calls as they come until `done` gives true or `limit` has passed; gives `done`.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    CheckSynchronize();
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return done();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    WaitForSynchronize(done, std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(20)));
  }
}

// Runs queued calls as they come for `duration`.
inline void PumpFor(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

inline double MillisecondsSince(Clock::time_point start, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - start).count();
}

}  // namespace quorvel_test
