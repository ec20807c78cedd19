// The synchronise queue: another thread has the GUI thread run a call and waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Exception.h"
#include "Synchronize.h"

namespace {

// Runs queued calls on this (the main) thread until `done`; bounded so a broken queue fails
// instead of hanging.
void PumpUntil(const std::atomic<bool>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < give_up) {
    CheckSynchronize();
    std::this_thread::yield();
  }
  ASSERT_TRUE(done) << "the other thread never finished";
}

TEST(Synchronize, OnTheMainThreadTheCallRunsAtOnce) {
  ASSERT_TRUE(IsMainThread());
  bool ran = false;
  Synchronize([&] { ran = IsMainThread(); });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CheckSynchronize()) << "nothing was queued";
}

TEST(Synchronize, ACallFromAnotherThreadRunsOnTheMainThreadWhenItChecks) {
  std::atomic<bool> woken{false}, done{false}, ran{false}, ranOnMain{false}, workerIsMain{true};
  SetWakeMainThread([&] { woken = true; });
  std::thread worker([&] {
    workerIsMain = IsMainThread();
    Synchronize([&] {
      ranOnMain = IsMainThread();
      ran = true;
    });
    done = true;
  });
  while (!woken) std::this_thread::yield();
  // Queued and the main thread woken, but nothing runs until the main thread checks.
  EXPECT_FALSE(ran);
  PumpUntil(done);
  worker.join();
  SetWakeMainThread({});
  EXPECT_FALSE(workerIsMain);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ranOnMain);
}

TEST(Synchronize, AnExceptionOfTheCallIsRaisedInTheCaller) {
  std::atomic<bool> done{false};
  std::string caught;
  std::thread worker([&] {
    try {
      Synchronize([] { throw Exception("raised on the main thread"); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
    done = true;
  });
  PumpUntil(done);
  worker.join();
  EXPECT_EQ(caught, "raised on the main thread");
}

TEST(Synchronize, ManyThreadsCallsAllRunOnTheMainThread) {
  constexpr int kThreads = 4, kCalls = 50;
  int total = 0;  // touched by the main thread only, through the queue
  std::atomic<int> finished{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) Synchronize([&] { total += IsMainThread() ? 1 : 1000; });
      if (++finished == kThreads) done = true;
    });
  }
  PumpUntil(done);
  for (auto& w : workers) w.join();
  EXPECT_EQ(total, kThreads * kCalls);
}

TEST(Synchronize, OnlyTheMainThreadRunsTheQueue) {
  bool result = true;
  std::thread worker([&] { result = CheckSynchronize(); });
  worker.join();
  EXPECT_FALSE(result);
}

}  // namespace
