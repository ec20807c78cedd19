/*
 * Enforces the bounds that DBusLimits.h describes. The libdbus functions are looked up by name at
 * run time, so a missing symbol only turns a feature off. Each DBusOutbox registers itself under
 * its connection's name in `outboxes`, guarded by `outboxesMutex`, and SendBounded routes a
 * message through that outbox, or sends it directly when there is none. A single process-wide
 * disposal thread frees held values once they are alone, or after kHoldAtMost at the latest.
 * ReplyBudget is a token bucket per client, keyed by the client's name.
 */
#include "DBusLimits.h"

#include <dlfcn.h>

#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <vector>

namespace qtui {

namespace {

// libdbus, which Qt's D-Bus layer is linked with, by the names of its public functions; the
// connection is Qt's internal pointer, a DBusConnection.
using SetLong = void (*)(void* connection, long value);
using GetLong = long (*)(void* connection);

template <typename F>
F Find(const char* name) {
  // RTLD_DEFAULT searches every object already loaded into the process; the result is nullptr when
  // no object has the symbol, and each caller checks for that.
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

std::mutex outboxesMutex;
// SendBounded calls Send while still holding outboxesMutex, and the destructor and Abandon erase
// their entry under the same mutex, so a Send found through this map finishes before the outbox
// leaves it.
std::map<QString, DBusOutbox*> outboxes;  // by connection name

constexpr auto kLookEvery = std::chrono::seconds(1);

// What the disposal thread holds: each value until it is alone, at most kHoldAtMost.
struct Disposal {
  struct Held {
    std::shared_ptr<void> holder;
    std::function<bool()> alone;
    std::chrono::steady_clock::time_point until;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Held> held;
};
constexpr auto kHoldAtMost = std::chrono::seconds(10);
constexpr auto kDisposalLook = std::chrono::milliseconds(20);
constexpr qsizetype kLargeText = 1 << 16;  // characters
constexpr qsizetype kLargeList = 1 << 12;  // strings

// Made once and never destroyed: its thread runs until the process ends.
Disposal& TheDisposal() {
  static Disposal* const disposal = [] {
    auto* made = new Disposal;
    std::thread([made] {
      std::unique_lock<std::mutex> lock(made->mutex);
      while (true) {
        // No code here notifies `wake`, so the timeout alone drives the loop: the held values are
        // checked about every 20 ms.
        made->wake.wait_for(lock, kDisposalLook);
        std::vector<Disposal::Held> done;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = made->held.begin(); it != made->held.end();) {
          if (it->alone() || now >= it->until) {
            done.push_back(std::move(*it));
            it = made->held.erase(it);
          } else {
            ++it;
          }
        }
        // The values are destroyed with the lock released, so DisposeLater on the GUI thread does
        // not wait while hundreds of MB are freed.
        lock.unlock();
        done.clear();  // the values go here
        lock.lock();
      }
    }).detach();
    return made;
  }();
  return *disposal;
}

bool LargeValue(const QVariant& value) {
  // A value is large when it is a string of more than 65536 characters or a list of more than 4096
  // strings; a QDBusVariant is unwrapped and its contents are judged the same way.
  if (value.metaType() == QMetaType::fromType<QString>()) return value.toString().size() > kLargeText;
  if (value.metaType() == QMetaType::fromType<QStringList>()) return value.toStringList().size() > kLargeList;
  if (value.metaType() == QMetaType::fromType<QDBusVariant>())
    return LargeValue(qvariant_cast<QDBusVariant>(value).variant());
  return false;
}

}  // namespace

bool KeepReading(const QDBusConnection& connection) {
  // The lookup runs once per process; every later call reuses its result.
  static const auto setMaxReceived = Find<SetLong>("dbus_connection_set_max_received_size");
  void* raw = connection.internalPointer();
  if (!setMaxReceived || !raw) return false;
  setMaxReceived(raw, LONG_MAX);
  return true;
}

long OutgoingBytes(const QDBusConnection& connection) {
  static const auto outgoing = Find<GetLong>("dbus_connection_get_outgoing_size");
  void* raw = connection.internalPointer();
  return outgoing && raw ? outgoing(raw) : 0;
}

void SendBounded(QDBusConnection& connection, const QDBusMessage& message) {
  {
    std::lock_guard<std::mutex> lock(outboxesMutex);
    // A connection without an outbox falls through to the direct send below.
    const auto it = outboxes.find(connection.name());
    if (it != outboxes.end()) {
      it->second->Send(message);
      return;
    }
  }
  // When the size is unknown, OutgoingBytes returns 0, so the message is always sent.
  if (OutgoingBytes(connection) <= kMaxOutgoingBytes) connection.send(message);
}

DBusOutbox::DBusOutbox(QDBusConnection connection) : connection_(std::move(connection)) {
  thread_ = std::thread([this] { Run(); });
  std::lock_guard<std::mutex> lock(outboxesMutex);
  outboxes[connection_.name()] = this;
}

DBusOutbox::~DBusOutbox() {
  {
    std::lock_guard<std::mutex> lock(outboxesMutex);
    outboxes.erase(connection_.name());
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;  // what waits is still sent: the reply to a last choice ("Exit") among it
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DBusOutbox::Abandon() {
  {
    std::lock_guard<std::mutex> lock(outboxesMutex);
    outboxes.erase(connection_.name());
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    abandoned_ = true;
    waiting_.clear();
  }
  wake_.notify_one();
  thread_.detach();
  // Its thread may still look at it: it stays, known here, for the rest of the process.
  static auto* const abandoned = new std::vector<DBusOutbox*>;
  std::lock_guard<std::mutex> lock(outboxesMutex);
  abandoned->push_back(this);
}

void DBusOutbox::Send(const QDBusMessage& message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A message is dropped silently after stop, or when 4096 are already waiting.
    if (stop_ || waiting_.size() >= kMaxWaiting) return;
    waiting_.push_back(message);
  }
  wake_.notify_one();
}

void DBusOutbox::Run() {
  auto nextLook = std::chrono::steady_clock::now() + kLookEvery;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait_until(lock, nextLook, [this] { return stop_ || !waiting_.empty(); });
    // Each send happens with mutex_ released, so Send never waits on the connection; once
    // abandoned_ is set, the rest of the queue is not sent.
    while (!waiting_.empty() && !abandoned_) {
      QDBusMessage message = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      if (OutgoingBytes(connection_) <= kMaxOutgoingBytes) connection_.send(message);
      // The message is released before the lock is taken again, so its data is not freed while
      // mutex_ is held.
      message = QDBusMessage();
      lock.lock();
    }
    if (stop_) return;
    // isConnected is called at most once per kLookEvery, with the lock released.
    if (std::chrono::steady_clock::now() >= nextLook) {
      lock.unlock();
      connected_ = connection_.isConnected();
      lock.lock();
      nextLook = std::chrono::steady_clock::now() + kLookEvery;
    }
  }
}

void DisposeLater(std::shared_ptr<void> holder, std::function<bool()> alone) {
  Disposal& disposal = TheDisposal();
  std::lock_guard<std::mutex> lock(disposal.mutex);
  disposal.held.push_back(
      {std::move(holder), std::move(alone), std::chrono::steady_clock::now() + kHoldAtMost});
}

bool Large(const QDBusMessage& message) {
  for (const QVariant& argument : message.arguments())
    if (LargeValue(argument)) return true;
  return false;
}

bool ReplyBudget::Take(const QString& client, double bytes) {
  // `now` is the number of seconds since this budget's clock started.
  const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
  Forget(now);
  Account& account = accounts_[client];
  // An `at` of 0 marks a new account, which starts with the full burst. For example, an account
  // holding 1 MB at t=2 that asks for 3 MB at t=3.5 refills to 2.5 MB, is refused, and keeps 2.5
  // MB with at=3.5.
  if (account.at == 0) account.at = now;
  account.bytes = std::min(kBurstBytes, account.bytes + (now - account.at) * kBytesPerSecond);
  account.at = now;
  if (account.bytes < bytes) return false;
  account.bytes -= bytes;
  return true;
}

// A client whose budget is full again is as one never seen: the accounts kept are those of
// clients that asked much in the last few seconds.
void ReplyBudget::Forget(double now) {
  // Accounts are pruned only once there are 64 or more; an account is erased when its refill would
  // already bring it to kBurstBytes.
  if (accounts_.size() < 64) return;
  for (auto it = accounts_.begin(); it != accounts_.end();)
    it = it->second.bytes + (now - it->second.at) * kBytesPerSecond >= kBurstBytes ? accounts_.erase(it)
                                                                                   : std::next(it);
}

}  // namespace qtui
