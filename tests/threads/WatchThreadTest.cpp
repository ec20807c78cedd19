// The watch thread's cycle on a real clock. The machine is shared and busy, so the tests hold the
// checks to their order, their count and a lower bound on each gap (a sleep never ends early),
// with a generous upper bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "IdIPWatchThread.h"
#include "Pump.h"
#include "Synchronize.h"

using namespace std::chrono_literals;
using quorvel_test::Clock;
using quorvel_test::MillisecondsSince;
using quorvel_test::PumpFor;
using quorvel_test::PumpUntil;

namespace {

constexpr double kLate = 400;  // how late a check may come on a busy machine, in ms

// Stands in for the watch component: records when its check runs and on which thread.
struct TCheckRecorder : TObject {
  std::vector<Clock::time_point> Checks;  // GUI thread only
  int OffMainThread = 0;
  int WrongSender = 0;
  std::function<void(TCheckRecorder&)> OnCheck;

  void Check(TObject* sender) {
    Checks.push_back(Clock::now());
    if (!IsMainThread()) ++OffMainThread;
    if (sender != this) ++WrongSender;
    if (OnCheck) OnCheck(*this);
  }
};

std::unique_ptr<TIdIPWatchThread> MakeWatchThread(TCheckRecorder& recorder, std::int32_t interval) {
  auto thread = std::make_unique<TIdIPWatchThread>();
  thread->SetCallbackSender(&recorder);
  thread->SetCheckCallback([&recorder](TObject* sender) { recorder.Check(sender); });
  thread->SetCycleInterval(interval);
  return thread;
}

// The gaps between consecutive checks, the first measured from `start`.
std::vector<double> Gaps(Clock::time_point start, const std::vector<Clock::time_point>& checks) {
  std::vector<double> gaps;
  Clock::time_point last = start;
  for (auto t : checks) {
    gaps.push_back(MillisecondsSince(last, t));
    last = t;
  }
  return gaps;
}

// Checks that the gaps follow `pattern` over and over: none early, none very late.
void ExpectGapsFollow(const std::vector<double>& gaps, const std::vector<double>& pattern) {
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const double expected = pattern[i % pattern.size()];
    EXPECT_GE(gaps[i], expected - 1) << "check " << i << " came early";
    EXPECT_LE(gaps[i], expected + kLate) << "check " << i << " came late";
  }
}

}  // namespace

TEST(WatchThread, ChecksFollowTheCycleIntervalTable) {
  struct Case {
    std::int32_t interval;
    std::vector<double> gaps;  // one cycle's pattern of gaps between checks
    int fewest;                // checks expected at least within the run
  };
  // All run side by side, so the whole table costs one run's time.
  const std::vector<Case> cases = {
      {1000, {500, 500}, 2}, {1200, {500, 500, 200}, 3}, {500, {500}, 2}, {300, {300}, 4}, {1, {1}, 50},
  };
  constexpr auto kRun = 2100ms;
  std::vector<std::unique_ptr<TCheckRecorder>> recorders;
  std::vector<std::unique_ptr<TIdIPWatchThread>> threads;
  for (const auto& c : cases) {
    recorders.push_back(std::make_unique<TCheckRecorder>());
    threads.push_back(MakeWatchThread(*recorders.back(), c.interval));
  }
  const auto start = Clock::now();
  for (auto& thread : threads) thread->Launch();
  PumpFor(kRun);
  // Stopped together, so their last slices overlap.
  for (auto& thread : threads) thread->Terminate();
  for (auto& thread : threads) thread->HaltAndWait();
  const double ran = MillisecondsSince(start, Clock::now());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto& recorder = *recorders[i];
    SCOPED_TRACE(testing::Message() << "CycleInterval " << c.interval);
    EXPECT_TRUE(threads[i]->Finished());
    EXPECT_EQ(recorder.OffMainThread, 0);
    EXPECT_EQ(recorder.WrongSender, 0);
    // The most checks that fit: the gaps never run short.
    int most = 0;
    for (double sum = 0; sum + c.gaps[most % c.gaps.size()] <= ran;) sum += c.gaps[most++ % c.gaps.size()];
    EXPECT_GE(static_cast<int>(recorder.Checks.size()), c.fewest);
    EXPECT_LE(static_cast<int>(recorder.Checks.size()), most);
    // A 1 ms slice is far below what the scheduler keeps to: only its count is held.
    if (c.interval > 1) ExpectGapsFollow(Gaps(start, recorder.Checks), c.gaps);
  }
}

TEST(WatchThread, AnIntervalOfZeroOrBelowRunsNoCheckAndTheThreadStillStops) {
  // 2147483648 and above arrive here negative.
  const std::vector<std::int32_t> intervals = {0, INT32_MIN};
  std::vector<std::unique_ptr<TCheckRecorder>> recorders;
  std::vector<std::unique_ptr<TIdIPWatchThread>> threads;
  for (auto interval : intervals) {
    recorders.push_back(std::make_unique<TCheckRecorder>());
    threads.push_back(MakeWatchThread(*recorders.back(), interval));
    threads.back()->Launch();
  }
  // Longer than one slice: a check would have come by now.
  PumpFor(700ms);
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "CycleInterval " << intervals[i]);
    threads[i]->HaltAndWait();
    EXPECT_TRUE(threads[i]->Finished());
    EXPECT_TRUE(recorders[i]->Checks.empty());
  }
}

TEST(WatchThread, ANewIntervalIsUsedFromTheNextCycle) {
  TCheckRecorder recorder;
  auto thread = MakeWatchThread(recorder, 1200);
  // Changed during the first check: the cycle under way keeps its 1200 (500, 500, 200).
  recorder.OnCheck = [&](TCheckRecorder& r) {
    if (r.Checks.size() == 1) thread->SetCycleInterval(300);
  };
  const auto start = Clock::now();
  thread->Launch();
  ASSERT_TRUE(PumpUntil([&] { return recorder.Checks.size() >= 5; }, 5000ms));
  thread->HaltAndWait();
  EXPECT_EQ(thread->CycleInterval(), 300);
  auto gaps = Gaps(start, recorder.Checks);
  gaps.resize(5);
  ExpectGapsFollow(gaps, {500, 500, 200, 300, 300});
}

TEST(WatchThread, HaltingWhileACheckWaitsRunsTheCheckDuringTheWait) {
  TCheckRecorder recorder;
  bool halting = false;
  int checksWhileHalting = 0;
  recorder.OnCheck = [&](TCheckRecorder&) {
    if (halting) ++checksWhileHalting;
  };
  std::atomic<bool> queued{false};
  SetWakeMainThread([&] { queued = true; });
  auto thread = MakeWatchThread(recorder, 300);
  thread->Launch();
  // Not running the queue: the thread's first check stays queued and the thread waits for it.
  const auto deadline = Clock::now() + 5s;
  while (!queued && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(queued);
  EXPECT_TRUE(recorder.Checks.empty());

  halting = true;
  thread->HaltAndWait();
  halting = false;
  SetWakeMainThread({});

  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(recorder.Checks.size(), 1u);
  EXPECT_EQ(checksWhileHalting, 1);
}

TEST(WatchThread, ADestroyedThreadThatWasNeverLaunchedRunsNoCheck) {
  TCheckRecorder recorder;
  MakeWatchThread(recorder, 1).reset();
  PumpFor(20ms);
  EXPECT_TRUE(recorder.Checks.empty());
}
