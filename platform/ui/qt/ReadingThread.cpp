#include "ReadingThread.h"

#include <QDBusError>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "DBusLimits.h"

namespace qtui {

namespace {

constexpr auto kTurn = std::chrono::milliseconds(4);

struct Reader {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<bool()>> waiting;
  std::size_t pending = 0;  // those waiting and the one being run
};

// Made once and never destroyed: its thread runs until the process ends.
Reader& TheReader() {
  static Reader* const reader = [] {
    auto* made = new Reader;
    std::thread([made] {
      std::unique_lock<std::mutex> lock(made->mutex);
      while (true) {
        made->wake.wait(lock, [made] { return !made->waiting.empty(); });
        std::function<bool()> step = std::move(made->waiting.front());
        made->waiting.pop_front();
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kTurn;
        bool done = step();
        while (!done && std::chrono::steady_clock::now() < until) done = step();
        if (done) step = nullptr;  // what it holds goes here
        lock.lock();
        if (done)
          --made->pending;
        else
          made->waiting.push_back(std::move(step));
      }
    }).detach();
    return made;
  }();
  return *reader;
}

}  // namespace

void ReadingThread::Run(std::function<bool()> step) {
  Reader& reader = TheReader();
  {
    std::lock_guard<std::mutex> lock(reader.mutex);
    reader.waiting.push_back(std::move(step));
    ++reader.pending;
  }
  reader.wake.notify_one();
}

std::size_t ReadingThread::Pending() {
  Reader& reader = TheReader();
  std::lock_guard<std::mutex> lock(reader.mutex);
  return reader.pending;
}

struct CallsBeingRead::Shared {
  struct Call {
    QDBusConnection connection;
    QDBusMessage message;
    std::function<void()> answer;
  };
  // The owner has gone: nothing is handed to it any more, and the calls not answered yet are
  // given to the caller.
  std::map<std::uint64_t, Call> Release() {
    std::map<std::uint64_t, Call> left;
    std::lock_guard<std::mutex> lock(mutex);
    owner = nullptr;
    left.swap(calls);
    read.clear();
    return left;
  }

  std::mutex mutex;
  QObject* owner = nullptr;  // nullptr once it has gone
  std::uint64_t next = 0;
  std::map<std::uint64_t, Call> calls;  // not answered yet, in the order given
  std::deque<std::uint64_t> read;       // of those, the ones read, in the order they were
  bool posted = false;                  // AnswerRead is on its way to the owner
};

CallsBeingRead::CallsBeingRead(QObject* owner) : shared_(std::make_shared<Shared>()) {
  shared_->owner = owner;
}

CallsBeingRead::~CallsBeingRead() {
  for (auto& [id, call] : shared_->Release())
    SendBounded(
        call.connection,
        call.message.createErrorReply(
            QDBusError::UnknownObject,
            QStringLiteral("The object at path '%1' went away before it answered").arg(call.message.path())));
}

void CallsBeingRead::Abandon() {
  (void)shared_->Release();
}

void CallsBeingRead::Read(QDBusConnection connection, const QDBusMessage& message, std::function<bool()> read,
                          std::function<void()> answer) {
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    id = shared_->next++;
    shared_->calls.emplace(id, Shared::Call{std::move(connection), message, std::move(answer)});
  }
  ReadingThread::Run([shared = shared_, id, read = std::move(read)] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!shared->owner) return true;  // the call was answered as the owner went
    }
    if (!read()) return false;
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->owner) return true;
    shared->read.push_back(id);
    if (!shared->posted) {
      // The owner cannot go meanwhile: its going waits for the lock. Once gone, Qt drops what
      // was posted to it.
      shared->posted = true;
      auto answerRead = [shared] { AnswerRead(shared); };
      QMetaObject::invokeMethod(shared->owner, answerRead, Qt::QueuedConnection);
    }
    return true;
  });
}

// On the owner's thread: the calls read so far, in the order they were read. An answer could end
// the owner; the calls after it are then answered as the owner goes.
void CallsBeingRead::AnswerRead(const std::shared_ptr<Shared>& shared) {
  while (true) {
    std::function<void()> answer;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!shared->owner || shared->read.empty()) {
        shared->posted = false;
        return;
      }
      const auto it = shared->calls.find(shared->read.front());
      shared->read.pop_front();
      answer = std::move(it->second.answer);
      shared->calls.erase(it);
    }
    answer();
  }
}

}  // namespace qtui
