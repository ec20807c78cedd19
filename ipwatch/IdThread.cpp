#include "IdThread.h"

TIdThread::TIdThread() : TThread(true), parked_(true) {}

void TIdThread::Launch() {
  if (!IsHeld()) return;
  parked_.store(false);
  Resume();
}

void TIdThread::HaltAndWait() {
  // Termination first: a thread that sees Parked must also see the request, or it would suspend
  // itself instead of ending.
  Terminate();
  parked_.store(true);
  WaitFor();
}

bool TIdThread::RunOnce() {
  bool leave = false;
  try {
    if (IsHeld()) {
      if (!Terminated()) Suspend();
      leave = Terminated();
    }
    if (!leave) {
      EnterRun();
      while (!IsHeld()) Cycle();
    }
  } catch (...) {
    LeaveRun();
    throw;
  }
  LeaveRun();
  return !leave;
}

void TIdThread::Execute() {
  while (!Terminated()) {
    try {
      if (!RunOnce()) return;
    } catch (const Exception& error) {
      failureText_ = error.Message();
      if (OnFailure) OnFailure(this, error);
      Terminate();
      return;
    }
  }
}
