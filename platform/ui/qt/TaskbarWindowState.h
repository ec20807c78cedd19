// What the application's taskbar window is meant to be, against what the window system reports.
//
// The program asks for hidden, minimised or restored; the window system answers with state
// changes. Only an answer that contradicts what was asked and confirmed is the user's doing. A
// window system that cannot report "minimised" at all (Wayland) answers a request to minimise
// with "not minimised": that is no restore by the user, or the two would ask each other forever.
#pragma once

namespace qtui {

class TaskbarWindowState {
 public:
  enum class Asked { Hidden, Minimized, Restored };
  enum class Report { None, UserMinimized, UserRestored };

  void Ask(Asked state) {
    asked_ = state;
    confirmed_ = false;
  }
  Asked Current() const { return asked_; }

  // A state change of the window: is it minimised now?
  Report Changed(bool minimized) {
    switch (asked_) {
      case Asked::Hidden:
        return Report::None;
      case Asked::Restored:
        if (!minimized) return Report::None;
        // The user minimised the entry.
        asked_ = Asked::Minimized;
        confirmed_ = true;
        return Report::UserMinimized;
      case Asked::Minimized:
        if (minimized) {
          confirmed_ = true;
          return Report::None;
        }
        if (!confirmed_) return Report::None;  // never reported minimised: nothing was undone
        // Seen minimised, now not: the user picked the entry. The window is asked to minimise
        // again, and that request waits for its own confirmation.
        confirmed_ = false;
        return Report::UserRestored;
    }
    return Report::None;
  }

 private:
  Asked asked_ = Asked::Hidden;
  bool confirmed_ = false;
};

}  // namespace qtui
