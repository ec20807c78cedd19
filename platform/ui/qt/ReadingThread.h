// Reading a call's arguments off the GUI thread. Qt's D-Bus layer decodes a call's basic arguments
// on its own thread, but hands an array of structures over as a reader of the message: each value
// in it is decoded as it is read, on whichever thread reads it, and one string in it may be of
// 60 MB. Such a call is read on the reading thread, and the object on the GUI thread gets only
// the little it needs of it to answer the call.
//
// There is one reading thread for the process, made at first use and kept until the process ends.
// Each piece of work does a bounded step at a time, and the pieces take turns of a few
// milliseconds, oldest first: a call of a few values is read in its first turn, however many large
// ones wait.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>

namespace qtui {

class ReadingThread {
 public:
  // Runs `step` on the reading thread until it gives true, then lets go of it there (with what it
  // holds). Never waits for the thread.
  static void Run(std::function<bool()> step);
  // The pieces of work given and not yet done (and let go of).
  static std::size_t Pending();
};

// The calls an object on the GUI thread has handed to the reading thread. Each is answered once:
// by the object, with what was read, or, when the object goes first, as a call on an object that
// is no longer there (UnknownObject), as it goes.
class CallsBeingRead {
 public:
  // `owner` lives on the GUI thread; the answers run there, while it lives.
  explicit CallsBeingRead(QObject* owner);
  // Answers the calls not yet answered; what the reading thread still does for them is dropped.
  ~CallsBeingRead();
  CallsBeingRead(const CallsBeingRead&) = delete;
  CallsBeingRead& operator=(const CallsBeingRead&) = delete;

  // `read` runs on the reading thread until it gives true, and is let go of there; then `answer`
  // runs on the owner's thread, unless the owner has gone by then, and answers `message`.
  void Read(QDBusConnection connection, const QDBusMessage& message, std::function<bool()> read,
            std::function<void()> answer);
  // Lets go of the calls unanswered (no call on the bus is made any more) and hands nothing to the
  // owner from now on.
  void Abandon();

 private:
  struct Shared;
  static void AnswerRead(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace qtui
