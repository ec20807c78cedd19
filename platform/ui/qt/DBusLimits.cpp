#include "DBusLimits.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>

namespace qtui {

namespace {

// libdbus, which Qt's D-Bus layer is linked with, by the names of its public functions; the
// connection is Qt's internal pointer, a DBusConnection.
using SetLong = void (*)(void* connection, long value);
using GetLong = long (*)(void* connection);

template <typename F>
F Find(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool KeepReading(const QDBusConnection& connection) {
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

bool SendBounded(QDBusConnection& connection, const QDBusMessage& message) {
  if (OutgoingBytes(connection) > kMaxOutgoingBytes) return false;
  return connection.send(message);
}

bool ReplyBudget::Take(const QString& client, double bytes) {
  const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
  Forget(now);
  Account& account = accounts_[client];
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
  if (accounts_.size() < 64) return;
  for (auto it = accounts_.begin(); it != accounts_.end();)
    it = it->second.bytes + (now - it->second.at) * kBytesPerSecond >= kBurstBytes ? accounts_.erase(it)
                                                                                   : std::next(it);
}

}  // namespace qtui
