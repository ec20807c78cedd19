// The root of the program's objects, and the event shape every handler has.
#pragma once

#include <functional>

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
};

// An event invoked with its sender; an empty one is skipped.
using TNotifyEvent = std::function<void(TObject* sender)>;

namespace qv {

inline void Raise(const TNotifyEvent& event, TObject* sender) {
  if (event) event(sender);
}

}  // namespace qv
