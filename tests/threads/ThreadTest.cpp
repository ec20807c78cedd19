// The platform thread and the synchronise queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Exception.h"
#include "Process.h"
#include "Pump.h"
#include "Synchronize.h"
#include "Thread.h"

using namespace std::chrono_literals;
using quorvel_test::PumpUntil;

namespace {

// A thread class of its own, as the program's thread classes are: created suspended, resumed by
// whoever made it.
class TCountingThread : public TThread {
 public:
  // Passing true creates the thread suspended, as the Suspended check right after construction
  // expects.
  TCountingThread() : TThread(true) {}
  // Ends the loop in Execute before this class's members go away.
  ~TCountingThread() override { TerminateAndWait(); }

  // Atomics because the test thread reads them while the body writes them.
  std::atomic<int> Rounds{0};
  std::atomic<bool> Ran{false};
  std::atomic<bool> Waiting{false};
  // A plain bool, written before Resume and only read by the body afterwards.
  bool SuspendFirst = false;

 protected:
  void Execute() override {
    Ran = true;
    if (SuspendFirst) {
      Waiting = true;
      // Blocks the body until a Resume; Waiting tells the test that the body has got this far.
      Suspend();
      Waiting = false;
    }
    while (!Terminated()) {
      ++Rounds;
      std::this_thread::sleep_for(1ms);
    }
  }
};

}  // namespace

TEST(Thread, CreatedSuspendedWaitsForResumeBeforeItsBody) {
  TCountingThread thread;
  EXPECT_TRUE(thread.Suspended());
  // Time enough for a running body to set Ran; a suspended one must not.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(thread.Ran);

  thread.Resume();
  EXPECT_FALSE(thread.Suspended());
  ASSERT_TRUE(PumpUntil([&] { return thread.Rounds > 0; }, 5000ms));
  EXPECT_FALSE(thread.Finished());

  // Terminate only sets the flag; the loop ends at its next check and WaitFor waits for that.
  thread.Terminate();
  EXPECT_TRUE(thread.Terminated());
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, CreatedRunningRunsTheGivenBodyOnAThreadOfItsOwn) {
  std::atomic<bool> onMainThread{true};
  std::thread::id bodyThread;
  // False starts the body at once, with no Resume.
  TThread thread(false, [&] {
    onMainThread = IsMainThread();
    bodyThread = std::this_thread::get_id();
  });
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_FALSE(onMainThread);
  EXPECT_NE(bodyThread, std::this_thread::get_id());
  EXPECT_TRUE(IsMainThread());
}

TEST(Thread, WaitForOnTheGuiThreadRunsTheCallsTheThreadQueues) {
  std::vector<int> ran;  // touched on the GUI thread only
  std::vector<int> seenByThread;
  std::atomic<int> offMainThread{0};
  TThread thread(true, [&] {
    for (int i = 0; i < 20; ++i) {
      Synchronize([&, i] {
        if (!IsMainThread()) ++offMainThread;
        ran.push_back(i);
      });
      // Synchronize returns only once the call has run.
      seenByThread.push_back(static_cast<int>(ran.size()));
    }
  });
  thread.Resume();
  thread.WaitFor();

  ASSERT_EQ(ran.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ran[i], i);
    // After call i has run, ran holds i + 1 entries: 1 after the first call, 20 after the last,
    // which shows each Synchronize waited for its call.
    EXPECT_EQ(seenByThread[i], i + 1);
  }
  EXPECT_EQ(offMainThread, 0);
  EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, AnErrorOfASynchronisedCallIsRaisedAgainInTheThreadThatAsked) {
  std::string caught;
  std::atomic<bool> raisedOnMain{false};
  TThread thread(true, [&] {
    try {
      Synchronize([&] {
        raisedOnMain = IsMainThread();
        // Thrown on the GUI thread, caught by the body around its Synchronize.
        throw EThread("raised on the GUI thread");
      });
    } catch (const EThread& error) {
      caught = error.Message();
    }
  });
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(raisedOnMain);
  EXPECT_EQ(caught, "raised on the GUI thread");
}

TEST(Thread, WaitForOnAnotherThreadWaitsForTheEnd) {
  std::atomic<bool> release{false};
  std::atomic<bool> targetDone{false};
  TThread target(false, [&] {
    while (!release) std::this_thread::sleep_for(1ms);
    targetDone = true;
  });
  std::atomic<bool> sawEnd{false};
  TThread waiter(false, [&] {
    target.WaitFor();
    sawEnd = targetDone.load() && target.Finished();
  });
  // The target loops until release, so a waiter that had not blocked would already be finished.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(waiter.Finished());
  release = true;
  waiter.WaitFor();
  EXPECT_TRUE(sawEnd);
}

TEST(Thread, TheErrorThatEndsTheBodyIsHeld) {
  struct Case {
    const char* name;
    std::function<void()> body;
    bool held;
    std::string text;
  };
  // A thrown int is held too but gives no text; a body that throws nothing leaves nothing held.
  const std::vector<Case> cases = {
      {"program error", [] { throw EThread("from the body"); }, true, "from the body"},
      {"standard error", [] { throw std::runtime_error("standard"); }, true, "standard"},
      {"anything else", [] { throw 42; }, true, ""},
      {"no error", [] {}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TThread thread(false, c.body);
    thread.WaitFor();
    EXPECT_EQ(static_cast<bool>(thread.FatalException()), c.held);
    EXPECT_EQ(thread.FatalExceptionText(), c.text);
  }
}

TEST(Thread, DestroyingAThreadThatNeverRanSkipsItsBody) {
  std::atomic<bool> ran{false};
  {
    // Created suspended and destroyed without a Resume, like the counting thread below.
    TThread thread(true, [&] { ran = true; });
    auto watched = std::make_unique<TCountingThread>();
    watched.reset();
  }
  EXPECT_FALSE(ran);
}

TEST(Thread, DestroyingARunningThreadTerminatesAndWaitsForIt) {
  std::atomic<TThread*> self{nullptr};
  std::atomic<bool> looping{false};
  std::atomic<bool> sawTermination{false};
  {
    TThread thread(false, [&] {
      // The body starts before the thread object's address is handed over, so it waits for the
      // pointer stored after construction.
      TThread* me = nullptr;
      while (!(me = self.load())) std::this_thread::yield();
      looping = true;
      while (!me->Terminated()) std::this_thread::sleep_for(1ms);
      sawTermination = true;
    });
    self = &thread;
    ASSERT_TRUE(PumpUntil([&] { return looping.load(); }, 5000ms));
  }
  EXPECT_TRUE(sawTermination);
}

TEST(Thread, OnTerminateRunsOnTheGuiThreadAfterTheBody) {
  std::atomic<bool> bodyDone{false};
  bool sawBodyDone = false;
  bool onMain = false;
  TObject* sender = nullptr;
  TThread thread(true, [&] { bodyDone = true; });
  // Assigned while the thread is still suspended, so the handler is in place before the body can
  // end.
  thread.OnTerminate = [&](TObject* s) {
    sender = s;
    onMain = IsMainThread();
    sawBodyDone = bodyDone;
  };
  thread.Resume();
  thread.WaitFor();
  EXPECT_EQ(sender, &thread);
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(sawBodyDone);
}

TEST(Thread, SuspendHoldsTheThreadUntilResumeAndKeepsAResumeThatCameFirst) {
  {
    TCountingThread thread;
    thread.SuspendFirst = true;
    thread.Resume();
    // Waits until the body has suspended itself, then checks that no round runs while it stays so.
    ASSERT_TRUE(PumpUntil([&] { return thread.Waiting && thread.Suspended(); }, 5000ms));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(thread.Rounds, 0);
    // The second Resume releases the Suspend inside Execute.
    thread.Resume();
    ASSERT_TRUE(PumpUntil([&] { return thread.Rounds > 0; }, 5000ms));
  }
  {
    // Released twice before it suspends itself: the second release is not lost.
    TCountingThread thread;
    thread.SuspendFirst = true;
    thread.Resume();
    thread.Resume();
    ASSERT_TRUE(PumpUntil([&] { return thread.Rounds > 0; }, 5000ms));
  }
}

TEST(Synchronize, AWaitingGuiThreadWakesForANewCallAndForASignal) {
  // Timeouts far beyond the test's: returning at all shows the wait was woken.
  constexpr auto kForever = std::chrono::milliseconds(60000);
  const auto start = quorvel_test::Clock::now();
  bool ran = false;
  TThread caller(false, [&] {
    std::this_thread::sleep_for(20ms);
    Synchronize([&] { ran = true; });
  });
  WaitForSynchronize([] { return false; }, kForever);
  // The test expects the woken wait to leave the queued call for CheckSynchronize to run.
  EXPECT_TRUE(CheckSynchronize());
  caller.WaitFor();
  EXPECT_TRUE(ran);

  std::atomic<bool> stop{false};
  TThread signaller(false, [&] {
    std::this_thread::sleep_for(20ms);
    stop = true;
    // Wakes the wait without queueing a call; the wait's condition then reads true.
    SignalSynchronize();
  });
  WaitForSynchronize([&] { return stop.load(); }, kForever);
  EXPECT_TRUE(stop);
  signaller.WaitFor();
  // Half of kForever: under 30 s shows neither wait ran to its timeout.
  EXPECT_LT(quorvel_test::MillisecondsSince(start, quorvel_test::Clock::now()), 30000.0);
}

#ifdef QUORVEL_CAN_LIMIT_ADDRESS_SPACE
TEST(ThreadDeathTest, ARefusedThreadIsAThreadCreationError) {
  // The threadsafe style starts the child as a fresh run of the program rather than a fork of this
  // already threaded one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        quorvel_test::LimitAddressSpace();
        try {
          // With the address space limited, the new thread's stack cannot be given, so
          // construction must throw EThread.
          TThread thread(true);
          std::fprintf(stderr, "thread was created\n");
        } catch (const EThread& error) {
          std::fprintf(stderr, "%s\n", error.Message().c_str());
          // _Exit skips destructors and exit handlers in the starved child; status 0 together with
          // the printed message is the pass.
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "Thread creation error: Resource temporarily unavailable");
}
#endif
