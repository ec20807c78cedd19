// What a client of the session can make one of our bus connections hold, and the settings that
// keep such a connection reading.
//
// Qt's D-Bus layer reads on a thread of its own; a message it hands to an object of ours is freed
// on the GUI thread. libdbus stops reading a connection while the messages it has read and not
// yet freed pass its limit (63 MB by default), and starts again from the thread that frees them:
// Qt takes that request only from its own thread, so after one call of 100 MB the connection
// would never read again. KeepReading lifts that limit; how large one message may be stays what
// the bus allows, and the objects refuse what they cannot use without reading it.
//
// libdbus holds a connection's lock while Qt's D-Bus thread reads a message and checks it, which
// for a message of millions of values (or of variants nested deep) takes seconds; a call on the
// connection from the GUI thread (a reply, a look whether it is still up) would wait for all of
// it. So the objects' replies and the look go through an outbox, a thread of the connection's own
// that makes those calls.
//
// Replies wait in the connection's outgoing queue while the bus does not take them (it stops
// reading from us once it holds too much for a client that reads nothing). The queue is bounded
// here: past kMaxOutgoingBytes a reply is not queued. Large replies (the item's pictures) are
// paid for from a budget per client, so that one client asking for them without reading them
// neither fills the bus's share of ours nor the queue.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qtui {

constexpr long kMaxOutgoingBytes = 16L << 20;

// Lets the connection read whatever it has read and not yet freed; false when libdbus is not at hand.
bool KeepReading(const QDBusConnection& connection);
// The bytes waiting in the connection's outgoing queue (0 when unknown).
long OutgoingBytes(const QDBusConnection& connection);
// Sends `message` through the connection's outbox (at once when it has none), unless the
// outgoing queue is past its bound.
void SendBounded(QDBusConnection& connection, const QDBusMessage& message);

// The thread that sends a connection's messages and looks once a second whether it is still up.
// One per connection, known by the connection's name while it exists.
class DBusOutbox {
 public:
  static constexpr std::size_t kMaxWaiting = 4096;  // messages; more are not sent

  explicit DBusOutbox(QDBusConnection connection);
  ~DBusOutbox();  // sends nothing more; waits for the thread
  DBusOutbox(const DBusOutbox&) = delete;
  DBusOutbox& operator=(const DBusOutbox&) = delete;

  // Never waits for the connection.
  void Send(const QDBusMessage& message);
  // What the thread last saw (true until it has looked).
  bool Connected() const { return connected_; }
  // For a process going down under Qt: the thread makes no call any more and the object is let
  // go of without waiting for it (the caller releases it; it is kept until the process ends).
  void Abandon();

 private:
  void Run();

  QDBusConnection connection_;
  std::atomic<bool> connected_{true};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QDBusMessage> waiting_;
  bool stop_ = false;
  bool abandoned_ = false;
  std::thread thread_;
};

// Frees large values (the arguments of a call of millions of names, a reply listing millions of
// items) on a thread of its own once nothing else holds them: freeing hundreds of MB takes the
// GUI thread longer than its turn. `value` is one of Qt's implicitly shared containers.
void DisposeLater(std::shared_ptr<void> holder, std::function<bool()> alone);
template <typename T>
void DisposeLater(T value) {
  auto held = std::make_shared<T>(std::move(value));
  DisposeLater(held, [raw = held.get()] { return raw->isDetached(); });
}
// True when the call's arguments are large enough to be freed by DisposeLater.
bool Large(const QDBusMessage& message);

// Bytes of large replies each client may have: a burst of kBurstBytes, refilled at kBytesPerSecond.
class ReplyBudget {
 public:
  static constexpr double kBurstBytes = 4.0 * (1 << 20);
  static constexpr double kBytesPerSecond = 1.0 * (1 << 20);

  ReplyBudget() { clock_.start(); }
  // Takes `bytes` from `client`'s budget; false (and nothing taken) when it has not that much.
  bool Take(const QString& client, double bytes);

 private:
  struct Account {
    double bytes = kBurstBytes;
    double at = 0;  // seconds on clock_
  };
  void Forget(double now);

  QElapsedTimer clock_;
  std::map<QString, Account> accounts_;
};

}  // namespace qtui
