/*
 * Wraps a backend timer. Any change to Enabled or Interval makes UpdateTimer drop the native timer
 * and create a new one, which restarts the count. Ticks go through the application's Dispatch, or
 * wait while an error box is open.
 */
#include "Timer.h"

#include "Application.h"
#include "Exception.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  UpdateTimer();
}

TTimer::~TTimer() {
  native_.reset();
  // Drops any tick held back under this key for the error box.
  if (Application) Application->ForgetWaiting(this);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  native_.reset();
  // With Enabled false or Interval 0, no native timer exists, so Running is false.
  if (!enabled_ || interval_ == 0) return;
  native_ = ui::PlatformBackend().CreateTimer(interval_, [this] { Tick(); });
  if (!native_) throw EOutOfResources("Not enough timers available");
}

void TTimer::Tick() {
  if (Application->ErrorBoxOpen()) {
    // An error box is up: the tick waits for it instead of stacking a second box on top.
    Application->RunAfterErrorBox(this, [this] {
      // A tick that was held back is skipped if the timer stopped in the meantime.
      if (native_) Timer();
    });
    return;
  }
  Application->Dispatch([this] { Timer(); });
}

void TTimer::Timer() {
  qv::Raise(OnTimer, this);
}
