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

#include <map>

namespace qtui {

constexpr long kMaxOutgoingBytes = 16L << 20;

// Lets the connection read whatever it has read and not yet freed; false when libdbus is not at hand.
bool KeepReading(const QDBusConnection& connection);
// The bytes waiting in the connection's outgoing queue (0 when unknown).
long OutgoingBytes(const QDBusConnection& connection);
// Sends `message` unless the outgoing queue is past its bound; false when it was not sent.
bool SendBounded(QDBusConnection& connection, const QDBusMessage& message);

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
