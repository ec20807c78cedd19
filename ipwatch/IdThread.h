// The looping thread that background work of the IP watching classes runs on.
//
// The body runs the subclass's Cycle over and over, in runs bracketed by EnterRun and LeaveRun,
// until termination is requested. The thread is held while termination has been requested or it is
// parked: it is created suspended and parked, Launch releases it once it is built and set up, and
// HaltAndWait stops it for good and waits for its end.
//
// There is no running creation: the loop calls the subclass's Cycle, and a body started from this
// constructor could do so before the subclass is built.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "Exception.h"
#include "Thread.h"

class TIdThread;

// Raised on the thread itself when an error ends its loop.
using TIdThreadFailureEvent = std::function<void(TIdThread* sender, const Exception& error)>;

class TIdThread : public TThread {
 public:
  TIdThread();
  ~TIdThread() override = default;

  bool Parked() const { return parked_.load(); }
  // The message of the error that ended the loop; empty while none has. Read it once the thread
  // has ended.
  const std::string& FailureText() const { return failureText_; }

  // True when termination has been requested or the thread is parked.
  bool IsHeld() const { return Terminated() || Parked(); }
  // Releases a held thread: clears Parked and resumes it. Does nothing to a thread that runs.
  void Launch();
  // Requests termination, parks the thread and waits for its end. On the GUI thread the wait keeps
  // running synchronised calls, so a cycle waiting for one still gets to its end. It does not
  // resume a suspended thread: it is for a launched one.
  virtual void HaltAndWait();

  TIdThreadFailureEvent OnFailure;

 protected:
  // One step of the loop.
  virtual void Cycle() = 0;
  // Run after every run of cycles, however the run ended.
  virtual void LeaveRun() {}
  // Run before every run of cycles.
  virtual void EnterRun() {}

  // Has the GUI thread run `call` and waits until it has run.
  void Synchronize(const std::function<void()>& call) { TThread::Synchronize(call); }

 private:
  void Execute() final;
  // One run: false when the loop is to end.
  bool RunOnce();

  std::atomic<bool> parked_;
  std::string failureText_;
};
