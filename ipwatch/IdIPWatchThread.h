// The watch thread of an IP watch component: sleeps in slices of at most 500 ms and, after each
// slice, has the GUI thread run the component's status check.
#pragma once

#include <atomic>
#include <cstdint>

#include "IdThread.h"
#include "Object.h"

class TIdIPWatchThread : public TIdThread {
 public:
  // Created suspended and parked; hand over sender, callback and interval, then Launch.
  TIdIPWatchThread() = default;
  ~TIdIPWatchThread() override;

  // Length of one cycle in milliseconds, read once at the start of each cycle; 0 or less makes
  // every cycle return at once, without a check. May be changed while the thread runs.
  std::int32_t CycleInterval() const { return cycleInterval_.load(); }
  void SetCycleInterval(std::int32_t milliseconds) { cycleInterval_.store(milliseconds); }

  // Set while the thread is still suspended: the thread reads them without a lock.
  TObject* CallbackSender() const { return callbackSender_; }
  void SetCallbackSender(TObject* sender) { callbackSender_ = sender; }
  const TNotifyEvent& CheckCallback() const { return checkCallback_; }
  void SetCheckCallback(TNotifyEvent callback) { checkCallback_ = std::move(callback); }

  // Calls CheckCallback with CallbackSender: what each slice has the GUI thread run.
  void InvokeCallback();

  // The longest sleep between two tests for termination.
  static constexpr std::int32_t SliceMilliseconds = 500;

 protected:
  void Cycle() override;

 private:
  std::atomic<std::int32_t> cycleInterval_{0};
  TObject* callbackSender_ = nullptr;
  TNotifyEvent checkCallback_;
};
