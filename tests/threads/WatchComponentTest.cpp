// Background watching through the IP watch component: the Active and WatchInterval setters, the
// watch thread they start and stop, and the destructor's order. The checks are seen where they
// reach the sockets module: a stand-in module records every lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Exception.h"
#include "FakeModule.h"
#include "IdIPWatch.h"
#include "Process.h"
#include "Pump.h"
#include "Scratch.h"
#include "Synchronize.h"

using namespace std::chrono_literals;
using quorvel_test::Clock;
using quorvel_test::MillisecondsSince;
using quorvel_test::PumpFor;
using quorvel_test::PumpUntil;
using quorvel_test::ThreadCount;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

namespace {

// The lookups the stand-in module saw, with the thread each ran on.
struct Lookup {
  Clock::time_point at;
  bool onMainThread;
};
std::vector<Lookup> lookups;  // written by the hook, on whatever thread looks up
void RecordLookup() {
  lookups.push_back({Clock::now(), IsMainThread()});
}

class WatchComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    lookups.clear();
    fake_.SetAddresses("192.0.2.1");
    fake_.SetLookupHook(&RecordLookup);
    // A sanitizer starts a thread of its own with the process's second one: have it exist
    // before the count is taken.
    std::thread([] {}).join();
    baseThreads_ = ThreadCount();
  }
  void TearDown() override {
    SetWakeMainThread({});
    fake_.SetLookupHook(nullptr);
  }

  std::unique_ptr<TIdIPWatch> NewWatch() {
    auto watch = std::make_unique<TIdIPWatch>(nullptr);
    watch->SetHistoryFilename(dir_.File("iphist.dat"));
    return watch;
  }
  // Watch threads that exist beyond those the test began with.
  int WatchThreads() const { return ThreadCount() - baseThreads_; }

  // Waits, without running the queue, until a watch thread has queued its check and waits for it.
  void WaitUntilACheckIsQueued() {
    queued_ = false;
    SetWakeMainThread([this] { queued_ = true; });
    const auto deadline = Clock::now() + 5s;
    while (!queued_ && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(queued_) << "no check was queued";
  }

  FakeModule fake_{"two"};
  TempDir dir_;
  int baseThreads_ = 0;
  std::atomic<bool> queued_{false};
};

}  // namespace

TEST_F(WatchComponent, ChecksRunOnTheGuiThreadEveryHalfSecondAndNotAtAllWhenTheIntervalIsNotPositive) {
  auto regular = NewWatch();  // WatchInterval 1000
  auto zero = NewWatch();
  zero->SetWatchInterval(0);
  auto beyond = NewWatch();
  beyond->SetWatchInterval(2147483648u);  // negative once taken as signed
  EXPECT_EQ(beyond->WatchInterval(), 2147483648u);

  const auto start = Clock::now();
  for (auto* watch : {regular.get(), zero.get(), beyond.get()}) watch->SetActive(true);
  EXPECT_EQ(WatchThreads(), 3);
  PumpFor(1100ms);
  for (auto* watch : {regular.get(), zero.get(), beyond.get()}) watch->SetActive(false);
  EXPECT_EQ(WatchThreads(), 0);

  // Only the regular one looks anything up: after ~500 ms, then every 500 ms.
  ASSERT_GE(lookups.size(), 1u);
  ASSERT_LE(lookups.size(), 2u);
  Clock::time_point last = start;
  for (const auto& lookup : lookups) {
    EXPECT_TRUE(lookup.onMainThread);
    EXPECT_GE(MillisecondsSince(last, lookup.at), 499.0);
    EXPECT_LE(MillisecondsSince(last, lookup.at), 900.0);
    last = lookup.at;
  }
  EXPECT_TRUE(regular->Online());
}

TEST_F(WatchComponent, AnIntervalSetWhileActiveReadsBackAtOnceAndRulesFromTheNextCycle) {
  auto watch = NewWatch();
  // The first check brings the component online; its handler shortens the interval.
  watch->OnStatusChanged = [&](TObject*) {
    watch->SetWatchInterval(1);
    EXPECT_EQ(watch->WatchInterval(), 1u);
  };
  watch->SetActive(true);
  ASSERT_TRUE(PumpUntil([&] { return lookups.size() >= 2; }, 5000ms));
  // The cycle under way kept its 1000 ms: its second slice of 500 ms came first.
  EXPECT_GE(MillisecondsSince(lookups[0].at, lookups[1].at), 499.0);
  // From then on 1 ms cycles: 500 ms cycles could not give another check this soon.
  PumpFor(450ms);
  EXPECT_GE(lookups.size(), 3u);
  watch->SetActive(false);
}

TEST_F(WatchComponent, AnIntervalSetWhileInactiveIsUsedByTheNextActivation) {
  auto watch = NewWatch();
  watch->SetWatchInterval(1);
  EXPECT_EQ(watch->WatchInterval(), 1u);
  EXPECT_EQ(WatchThreads(), 0);
  PumpFor(20ms);
  EXPECT_TRUE(lookups.empty());

  watch->SetActive(true);
  // With the default interval no check could come before 500 ms.
  PumpFor(450ms);
  EXPECT_GE(lookups.size(), 1u);
  watch->SetActive(false);
}

TEST_F(WatchComponent, ActiveSetTwiceMakesOneThreadAndClearedTwiceStopsItOnce) {
  auto watch = NewWatch();
  watch->SetWatchInterval(300);
  watch->SetActive(true);
  watch->SetActive(true);
  EXPECT_TRUE(watch->Active());
  EXPECT_EQ(WatchThreads(), 1);
  PumpFor(700ms);
  // One thread: a check every 300 ms. Two would have made up to four.
  EXPECT_GE(lookups.size(), 1u);
  EXPECT_LE(lookups.size(), 2u);

  watch->SetActive(false);
  EXPECT_EQ(WatchThreads(), 0);
  watch->SetActive(false);
  EXPECT_FALSE(watch->Active());
  EXPECT_EQ(WatchThreads(), 0);
}

TEST_F(WatchComponent, DeactivatingWhileACheckWaitsRunsTheCheckBeforeTheSetterReturns) {
  auto watch = NewWatch();
  watch->SetWatchInterval(300);
  int events = 0;
  bool eventOnMain = false;
  watch->OnStatusChanged = [&](TObject*) {
    ++events;
    eventOnMain = IsMainThread();
  };
  watch->SetActive(true);
  WaitUntilACheckIsQueued();
  EXPECT_TRUE(lookups.empty());

  watch->SetActive(false);
  EXPECT_EQ(lookups.size(), 1u);
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(eventOnMain);
  EXPECT_TRUE(watch->Online());
  EXPECT_EQ(WatchThreads(), 0);
}

TEST_F(WatchComponent, DestroyingAnActiveComponentStopsTheThreadBeforeTheHistoryIsWritten) {
  const std::string file = dir_.File("iphist.dat");
  auto watch = NewWatch();
  struct Seen {
    bool online;
    bool fileExisted;
    std::string previous;
    std::string history;
  };
  std::vector<Seen> events;
  // The sender, not `watch`: a unique_ptr that is being reset already reads empty.
  watch->OnStatusChanged = [&](TObject* sender) {
    auto* w = static_cast<TIdIPWatch*>(sender);
    events.push_back(
        {w->Online(), std::filesystem::exists(file), w->PreviousAddress(), w->AddressHistory().Text()});
  };
  watch->SetActive(true);
  ASSERT_TRUE(PumpUntil([&] { return watch->Online(); }, 5000ms));

  // The machine goes offline while the next check waits to run: the destructor's wait runs it.
  fake_.SetAddresses("127.0.0.1");
  WaitUntilACheckIsQueued();
  const auto lookupsBefore = lookups.size();
  watch.reset();
  EXPECT_EQ(lookups.size(), lookupsBefore + 1);
  EXPECT_EQ(WatchThreads(), 0);

  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].online);
  EXPECT_FALSE(events[1].online);
  EXPECT_FALSE(events[1].fileExisted) << "the history was written before the thread had stopped";
  EXPECT_EQ(events[1].previous, "192.0.2.1");
  EXPECT_EQ(events[1].history, "192.0.2.1\r\n");
  EXPECT_EQ(FileBytes(file), "192.0.2.1\r\n");

  // Nothing is left that could still look something up.
  PumpFor(600ms);
  EXPECT_EQ(lookups.size(), lookupsBefore + 1);
}

TEST_F(WatchComponent, InDesignModeActiveIsOnlyAFlag) {
  auto watch = NewWatch();
  watch->SetDesigning(true);
  watch->SetWatchInterval(1);
  watch->SetActive(true);
  EXPECT_TRUE(watch->Active());
  EXPECT_EQ(WatchThreads(), 0);
  PumpFor(50ms);
  EXPECT_TRUE(lookups.empty());
  watch->SetActive(false);
  EXPECT_FALSE(watch->Active());
}

TEST_F(WatchComponent, TenThousandActivationsEndWithoutAThreadOrACallLeft) {
  auto watch = NewWatch();
  watch->SetHistoryEnabled(false);
  // 1 ms cycles: a stop waits a millisecond, not a 500 ms slice.
  watch->SetWatchInterval(1);
  int events = 0;
  int eventsOffMain = 0;
  watch->OnStatusChanged = [&](TObject*) {
    ++events;
    if (!IsMainThread()) ++eventsOffMain;
  };
  // Each round starts and stops a thread, which costs several times more under a sanitizer; there
  // the same pattern of stops runs ten times over (a full pattern is 200 rounds) instead of fifty.
  constexpr int kRounds = kUnderSanitizer ? 2000 : 10000;
  int checksDuringStop = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The address comes and goes, so the checks flip the status now and then.
    if (round % 100 == 0) fake_.SetAddresses(round % 200 == 0 ? "192.0.2.1" : "127.0.0.1");
    watch->SetActive(true);
    // Mostly stopped at once, while starting or in its first sleep; now and then after its first
    // sleep, when its check is waiting to run, or after some checks have run.
    if (round % 10 == 5) std::this_thread::sleep_for(1500us);
    if (round % 50 == 0) PumpFor(3ms);
    const auto before = lookups.size();
    watch->SetActive(false);
    ASSERT_FALSE(watch->Active());
    checksDuringStop += static_cast<int>(lookups.size() - before);
  }
  EXPECT_EQ(WatchThreads(), 0);
  EXPECT_FALSE(CheckSynchronize()) << "a call was left in the queue";
  EXPECT_GT(checksDuringStop, 0);
  EXPECT_GT(events, 0);
  EXPECT_EQ(eventsOffMain, 0);
  for (const auto& lookup : lookups) ASSERT_TRUE(lookup.onMainThread);
}

#ifdef QUORVEL_CAN_LIMIT_ADDRESS_SPACE
TEST(WatchComponentDeathTest, ARefusedWatchThreadLeavesActiveTrueWithoutAThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeModule fake("two");
        TIdIPWatch watch(nullptr);
        watch.SetHistoryEnabled(false);
        const int threads = ThreadCount();
        quorvel_test::LimitAddressSpace();
        try {
          watch.SetActive(true);
        } catch (const EThread& error) {
          std::fprintf(stderr, "%s; ", error.Message().c_str());
        }
        std::fprintf(stderr, "active=%d threads=%d; ", watch.Active() ? 1 : 0, ThreadCount() - threads);
        // Only the flag is cleared: there is no thread to stop.
        watch.SetActive(false);
        std::fprintf(stderr, "cleared=%d\n", watch.Active() ? 0 : 1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "Thread creation error: Resource temporarily unavailable; active=1 threads=0; cleared=1");
}
#endif
