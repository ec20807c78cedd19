/*
 * Each step first runs at once for up to kSliceMs; what is left is queued, and each zero-delay
 * turn gives the oldest one slice and puts it back at the end.
 */
#include "SlicedWork.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

namespace qtui {

void SlicedWork::Run(std::function<bool()> step) {
  if (RunSlice(step)) return;
  waiting_.push_back(std::move(step));
  Schedule();
}

bool SlicedWork::RunSlice(std::function<bool()>& step) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!step())
    if (elapsed.elapsed() >= kSliceMs) return false;
  return true;
}

void SlicedWork::Schedule() {
  // One turn is pending at a time; a turn schedules the next while work waits.
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, &context_, [this] {
    scheduled_ = false;
    if (waiting_.empty()) return;
    std::function<bool()> step = std::move(waiting_.front());
    waiting_.pop_front();
    if (!RunSlice(step)) waiting_.push_back(std::move(step));
    if (!waiting_.empty()) Schedule();
  });
}

}  // namespace qtui
