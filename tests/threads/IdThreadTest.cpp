// The looping thread: parking, launching, halting, and the loop's failure path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Exception.h"
#include "IdThread.h"
#include "Pump.h"
#include "Synchronize.h"

using namespace std::chrono_literals;
using quorvel_test::PumpUntil;

namespace {

// Records what the loop does, in order.
class TProbeThread : public TIdThread {
 public:
  // Stops the loop while this class's overrides and members still exist; the base destructor runs
  // only after they are gone.
  ~TProbeThread() override { TerminateAndWait(); }

  // Set before Launch.
  std::function<void(TProbeThread&)> OnCycle;
  std::function<void()> OnEnter;
  std::function<void()> OnLeave;

  // Returns a copy taken under the lock, so the caller can read it while the loop keeps appending.
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> guard(logLock_);
    return log_;
  }
  void Record(const std::string& what) {
    std::lock_guard<std::mutex> guard(logLock_);
    log_.push_back(what);
  }
  int Cycles() const { return cycles_.load(); }
  // Lets a test's cycle callback send a call through Synchronize from inside the loop.
  void Sync(const std::function<void()>& call) { Synchronize(call); }

 protected:
  void Cycle() override {
    Record("cycle");
    // Counted before OnCycle runs, so a cycle that throws is still counted.
    ++cycles_;
    if (OnCycle) OnCycle(*this);
    std::this_thread::sleep_for(1ms);
  }
  void EnterRun() override {
    Record("enter");
    if (OnEnter) OnEnter();
  }
  void LeaveRun() override {
    Record("leave");
    if (OnLeave) OnLeave();
  }

 private:
  // Mutable so the const Log can lock it.
  mutable std::mutex logLock_;
  std::vector<std::string> log_;
  // Atomic because the test thread reads it while the loop thread increments it.
  std::atomic<int> cycles_{0};
};

}  // namespace

TEST(IdThread, IsCreatedParkedAndLoopsOnlyOnceLaunched) {
  TProbeThread thread;
  EXPECT_TRUE(thread.Parked());
  EXPECT_TRUE(thread.IsHeld());
  EXPECT_FALSE(thread.Terminated());
  // A parked thread given time to run must still have logged nothing.
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(thread.Log().empty());

  thread.Launch();
  EXPECT_FALSE(thread.Parked());
  EXPECT_FALSE(thread.IsHeld());
  ASSERT_TRUE(PumpUntil([&] { return thread.Cycles() >= 3; }, 5000ms));
  thread.Launch();  // running already: nothing happens

  thread.HaltAndWait();
  EXPECT_TRUE(thread.Finished());
  EXPECT_TRUE(thread.Terminated());
  EXPECT_TRUE(thread.Parked());
  EXPECT_TRUE(thread.IsHeld());
  EXPECT_TRUE(thread.FailureText().empty());
  EXPECT_FALSE(thread.FatalException());

  // One run: entered once, cycles, left once.
  const auto log = thread.Log();
  // At least enter, the three cycles waited for, and leave: 5 entries.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log.front(), "enter");
  EXPECT_EQ(log.back(), "leave");
  for (std::size_t i = 1; i + 1 < log.size(); ++i) EXPECT_EQ(log[i], "cycle") << "entry " << i;
}

TEST(IdThread, HaltAndWaitOnAnotherThreadBlocksUntilTheLoopHasEnded) {
  TProbeThread thread;
  thread.Launch();
  ASSERT_TRUE(PumpUntil([&] { return thread.Cycles() > 0; }, 5000ms));
  std::atomic<bool> ended{false};
  // Finished is read right after HaltAndWait returns, which shows the call waited for the loop's
  // end even off the GUI thread.
  std::thread stopper([&] {
    thread.HaltAndWait();
    ended = thread.Finished();
  });
  stopper.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(thread.Log().back(), "leave");
}

TEST(IdThread, AnErrorOfTheProgramEndsTheLoopAfterLeaveRunAndIsReported) {
  struct Case {
    const char* name;
    std::function<void(TProbeThread&)> onCycle;
    std::function<void()> onEnter;
    int cyclesBefore;  // cycles run before the error
  };
  // Each case throws Exception at a different point: in the third cycle, in EnterRun before any
  // cycle (count 0, LeaveRun still follows), or from a synchronised call in the second cycle.
  const std::vector<Case> cases = {
      {"raised by a cycle",
       [](TProbeThread& t) {
         // Cycles() is already 3 here, since the count goes up before OnCycle is called.
         if (t.Cycles() == 3) throw Exception("cycle failed");
       },
       {},
       3},
      {"raised when a run begins", {}, [] { throw Exception("cycle failed"); }, 0},
      {"raised by a synchronised call on the GUI thread",
       [](TProbeThread& t) {
         // The call throws on the GUI thread, here the test thread inside WaitFor, and the error
         // comes back into the loop, ending it.
         if (t.Cycles() == 2) t.Sync([] { throw Exception("cycle failed"); });
       },
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeThread thread;
    thread.OnCycle = c.onCycle;
    thread.OnEnter = c.onEnter;
    int failures = 0;
    bool failureOnMain = true;
    TIdThread* sender = nullptr;
    std::string message;
    thread.OnFailure = [&](TIdThread* s, const Exception& error) {
      ++failures;
      // Recorded to check that the failure is reported on the loop's thread, not the GUI thread.
      failureOnMain = IsMainThread();
      sender = s;
      message = error.Message();
      // Logging the report lets the test see that it comes after LeaveRun.
      thread.Record("failure");
    };
    thread.Launch();
    thread.WaitFor();  // the loop ends by itself

    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(failureOnMain);
    EXPECT_EQ(sender, &thread);
    EXPECT_EQ(message, "cycle failed");
    EXPECT_EQ(thread.FailureText(), "cycle failed");
    EXPECT_TRUE(thread.Terminated());
    EXPECT_FALSE(thread.FatalException());
    EXPECT_EQ(thread.Cycles(), c.cyclesBefore);
    const auto log = thread.Log();
    // At least enter, leave and failure, even when no cycle ran.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2], "leave");
    EXPECT_EQ(log.back(), "failure");
  }
}

TEST(IdThread, AnyOtherErrorIsLeftToThePlatformThreadAfterLeaveRun) {
  TProbeThread thread;
  // A standard exception is not an Exception, so OnFailure must stay silent and the thread holds
  // the error instead.
  thread.OnCycle = [](TProbeThread&) { throw std::runtime_error("not the program's"); };
  bool reported = false;
  thread.OnFailure = [&](TIdThread*, const Exception&) { reported = true; };
  thread.Launch();
  thread.WaitFor();
  EXPECT_FALSE(reported);
  EXPECT_TRUE(thread.FailureText().empty());
  EXPECT_EQ(thread.FatalExceptionText(), "not the program's");
  EXPECT_EQ(thread.Log().back(), "leave");
  // The first cycle throws, after it has been counted.
  EXPECT_EQ(thread.Cycles(), 1);
}

TEST(IdThread, DestroyingAThreadStopsItFirst) {
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  {
    // Never launched: destruction must neither enter nor leave a run.
    TProbeThread never;
    never.OnEnter = [&] { entered = true; };
    never.OnLeave = [&] { left = true; };
  }
  EXPECT_FALSE(entered);
  EXPECT_FALSE(left);
  {
    TProbeThread launched;
    launched.OnLeave = [&] { left = true; };
    launched.Launch();
    ASSERT_TRUE(PumpUntil([&] { return launched.Cycles() > 0; }, 5000ms));
  }
  EXPECT_TRUE(left);
}
