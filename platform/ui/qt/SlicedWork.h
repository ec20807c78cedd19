// Work on the GUI thread done a few milliseconds at a time: what is left waits for the next turn
// of the event loop, so that a call with a million ids keeps the window still no longer than one
// with a few. Calls take turns, a slice each, oldest first.
#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace qtui {

class SlicedWork {
 public:
  // step does a bounded piece of the work and gives true once all of it is done.
  void Run(std::function<bool()> step);

 private:
  static constexpr int kSliceMs = 4;
  bool RunSlice(std::function<bool()>& step);
  void Schedule();

  QObject context_;  // the pending turn goes with the object
  std::deque<std::function<bool()>> waiting_;
  bool scheduled_ = false;
};

}  // namespace qtui
