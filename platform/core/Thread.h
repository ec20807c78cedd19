// A thread of the program: a system thread that runs the body Execute() of an object.
//
// The system thread is made by the constructor. Created suspended, it exists but waits before
// its body until Resume() releases it. Terminate() only raises a flag that the body is expected to
// test through Terminated(); WaitFor() waits for the body's end, and on the GUI thread keeps
// running the calls that other threads queue through the synchronise operation meanwhile, so a
// thread that waits for the GUI thread cannot deadlock against a GUI thread that waits for it.
//
// Construction order matters: the constructors of derived classes run after this one, so a body
// that started at once could meet a half-built object. A derived class is therefore always created
// suspended and resumed once it is built; only a TThread that is given its body as a function may
// be created running.
//
// Destruction: a thread that never ran is released without running its body; a thread that is
// still running is asked to terminate and waited for. A derived class whose body uses its own
// members stops the thread in its own destructor (TerminateAndWait), before those members go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Object.h"

class TThread : public TObject {
 public:
  // Throws EThread "Thread creation error: %s" with the system's reason when it refuses a thread.
  explicit TThread(bool createSuspended, std::function<void()> body = {});
  ~TThread() override;

  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Releases the thread from its creation suspension or from a Suspend() of its own. A Resume that
  // comes while the thread is not suspended is kept for its next Suspend(), so a release that
  // overtakes the suspension it was meant for is not lost.
  void Resume();
  bool Suspended() const;

  // Asks the body to end; the body tests Terminated().
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // Waits until the body has ended (returns at once when it has). On the GUI thread it runs the
  // queued synchronised calls while it waits. Not for the thread itself, nor for a thread still
  // held at its creation: nothing would end it.
  void WaitFor();
  // True once the body (and the end-of-thread notice) has ended.
  bool Finished() const { return finished_.load(); }

  // The error that escaped the body, held when the thread ended; empty when none did. Read it
  // after WaitFor().
  std::exception_ptr FatalException() const { return fatal_; }
  // Its message: that of the program's exception type or of a standard exception, else empty.
  std::string FatalExceptionText() const;

  // Raised on the GUI thread, through the synchronise operation, when the body has ended.
  TNotifyEvent OnTerminate;

 protected:
  // The thread's body. Runs the function given to the constructor; derived classes override it.
  virtual void Execute();
  // The end-of-thread notice, run on the thread after Execute: raises OnTerminate on the GUI
  // thread.
  virtual void DoTerminate();

  // Called by the thread on itself: waits until Resume().
  void Suspend();
  // Has the GUI thread run `call` and waits for it; an error it raises is raised again here.
  void Synchronize(const std::function<void()>& call);
  // Terminates, releases the thread wherever it is held and waits for its end. A thread still
  // held at its creation is released without running its body.
  void TerminateAndWait();

 private:
  void Run();

  std::function<void()> body_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::exception_ptr fatal_;

  mutable std::mutex lock_;
  std::condition_variable resumed_;
  std::condition_variable ended_;
  bool suspended_ = false;      // under lock_
  bool resumePending_ = false;  // under lock_
  bool started_ = false;        // under lock_: the body has been released once
  bool abandoned_ = false;      // under lock_: released to end without ever running the body

  std::thread thread_;
};
