// A timer that raises OnTimer every Interval milliseconds on the GUI thread while Enabled.
#pragma once

#include <memory>

#include "Backend.h"
#include "Component.h"
#include "Object.h"

class TTimer : public TComponent {
 public:
  // Enabled and at 1000 ms from the start: the system timer runs from construction. Throws
  // EOutOfResources "Not enough timers available" when the system refuses it.
  explicit TTimer(TComponent* owner);
  // Stops the system timer: no tick runs after this.
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned interval);
  // True while the system timer runs.
  bool Running() const { return native_ != nullptr; }

  // Raised on each tick; a tick with no handler does nothing. A tick that falls due while an error
  // box is open waits until the box is closed; however many fell due, one runs then.
  TNotifyEvent OnTimer;

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  void Tick();

  bool enabled_ = true;
  unsigned interval_ = 1000;
  std::unique_ptr<ui::NativeTimer> native_;
};
