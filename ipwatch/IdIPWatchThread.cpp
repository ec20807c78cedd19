#include "IdIPWatchThread.h"

#include <chrono>
#include <thread>

TIdIPWatchThread::~TIdIPWatchThread() {
  // The cycle uses this class's members; it must be over before they go.
  TerminateAndWait();
}

void TIdIPWatchThread::InvokeCallback() {
  qv::Raise(checkCallback_, callbackSender_);
}

void TIdIPWatchThread::Cycle() {
  std::int32_t remaining = CycleInterval();
  if (remaining <= 0) return;
  do {
    std::int32_t slice = remaining > SliceMilliseconds ? SliceMilliseconds : remaining;
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    remaining -= slice;
    if (Terminated()) return;
    Synchronize([this] { InvokeCallback(); });
  } while (remaining > 0);
}
