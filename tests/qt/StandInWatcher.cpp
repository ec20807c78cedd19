// A stand-in for a panel's StatusNotifierWatcher, for the system tests: it owns the watcher's name
// on the session bus, says a host is registered, and takes registrations — or drops them the way a
// faulty watcher does (it says the item is gone and lists it no more).
//   sni_stand_in_watcher --drop N     drops the first N registrations, keeps the later ones
//   sni_stand_in_watcher --drop all   keeps none
// Prints "ready" once it owns the name, and one line per registration: "registered <name> kept" or
// "registered <name> dropped".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher final : public QDBusVirtualObject {
 public:
  explicit Watcher(int drops) : drops_(drops) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QDBusConnection bus = connection;
    if (message.member() == QLatin1String("RegisterStatusNotifierItem") &&
        message.signature() == QLatin1String("s")) {
      const QString name = message.arguments()[0].toString();
      bus.send(message.createReply());
      const bool drop = drops_ < 0 || ++registrations_ <= drops_;
      if (drop) {
        items_.removeAll(name);
        QDBusMessage gone = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                                       QStringLiteral("StatusNotifierItemUnregistered"));
        gone << name;
        bus.send(gone);
      } else if (!items_.contains(name)) {
        items_.append(name);
      }
      std::printf("registered %s %s\n", qPrintable(name), drop ? "dropped" : "kept");
      std::fflush(stdout);
      return true;
    }
    if (message.member() == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
      const QString property = message.arguments()[1].toString();
      QVariant value;
      if (property == QLatin1String("IsStatusNotifierHostRegistered")) value = true;
      if (property == QLatin1String("RegisteredStatusNotifierItems")) value = items_;
      if (property == QLatin1String("ProtocolVersion")) value = 0;
      if (!value.isValid()) {
        bus.send(message.createErrorReply(QDBusError::UnknownProperty, property));
        return true;
      }
      bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    bus.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    return true;
  }

 private:
  const int drops_;
  int registrations_ = 0;
  QStringList items_;
};

}  // namespace

int main(int argc, char** argv) {
  int drops = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--drop") == 0)
      drops = std::strcmp(argv[i + 1], "all") == 0 ? -1 : std::atoi(argv[i + 1]);
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher(drops);
  if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
      !bus.registerService(kWatcher)) {
    std::fprintf(stderr, "cannot own %s\n", qPrintable(kWatcher));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
