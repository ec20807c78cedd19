// A stand-in for a panel's StatusNotifierWatcher, for the system tests: it owns the watcher's name
// on the session bus, says a host is registered, and takes registrations — or drops them the way a
// faulty watcher does (it says the item is gone and lists it no more).
//   sni_stand_in_watcher --drop N     drops the first N registrations, keeps the later ones
//   sni_stand_in_watcher --drop all   keeps none
//   --answer never                    leaves every registration unanswered (a hung watcher)
//   --answer MS                       answers each one MS milliseconds late, then drops or keeps it
//   --listed N                        lists N other items beside those it keeps, and after each
//                                     kept registration says one of them left (a watcher of a
//                                     hostile session, whose list is too long to be read)
// Prints "ready" once it owns the name, and one line per registration: "registered <name> kept" or
// "registered <name> dropped"; with --listed, "listed N" once the bus has each list of N+ items.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher final : public QDBusVirtualObject {
 public:
  static constexpr int kNever = -1;
  Watcher(int drops, int answerMs, int others) : drops_(drops), answerMs_(answerMs), others_(others) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QDBusConnection bus = connection;
    if (message.member() == QLatin1String("RegisterStatusNotifierItem") &&
        message.signature() == QLatin1String("s")) {
      const QString name = message.arguments()[0].toString();
      if (answerMs_ == kNever) {
        std::printf("registered %s unanswered\n", qPrintable(name));
        std::fflush(stdout);
      } else if (answerMs_ > 0) {
        QTimer::singleShot(answerMs_, this, [this, bus, message, name] { Answer(bus, message, name); });
      } else {
        Answer(bus, message, name);
      }
      return true;
    }
    if (message.member() == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
      const QString property = message.arguments()[1].toString();
      QVariant value;
      if (property == QLatin1String("IsStatusNotifierHostRegistered")) value = true;
      if (property == QLatin1String("RegisteredStatusNotifierItems")) {
        QStringList listed = items_;
        for (int n = 0; n < others_; ++n) listed.append(QString());  // 8 bytes an item on the wire
        value = listed;
      }
      if (property == QLatin1String("ProtocolVersion")) value = 0;
      if (!value.isValid()) {
        bus.send(message.createErrorReply(QDBusError::UnknownProperty, property));
        return true;
      }
      bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      if (property == QLatin1String("RegisteredStatusNotifierItems") && others_ > 0) {
        // A call to the bus is answered once the bus has read all we sent before it.
        (void)bus.interface()->isServiceRegistered(kWatcher);
        std::printf("listed %d\n", others_);
        std::fflush(stdout);
      }
      return true;
    }
    bus.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    return true;
  }

  void Answer(QDBusConnection bus, const QDBusMessage& message, const QString& name) {
    bus.send(message.createReply());
    const bool drop = drops_ < 0 || ++registrations_ <= drops_;
    auto left = [&bus](const QString& who) {
      QDBusMessage gone = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                                     QStringLiteral("StatusNotifierItemUnregistered"));
      gone << who;
      bus.send(gone);
    };
    if (drop) {
      items_.removeAll(name);
      left(name);
    } else {
      if (!items_.contains(name)) items_.append(name);
      if (others_ > 0) left(QStringLiteral(":1.0"));
    }
    std::printf("registered %s %s\n", qPrintable(name), drop ? "dropped" : "kept");
    std::fflush(stdout);
  }

 private:
  const int drops_;
  const int answerMs_;
  const int others_;
  int registrations_ = 0;
  QStringList items_;
};

}  // namespace

int main(int argc, char** argv) {
  int drops = 0;
  int answerMs = 0;
  int others = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--drop") == 0)
      drops = std::strcmp(argv[i + 1], "all") == 0 ? -1 : std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--answer") == 0)
      answerMs = std::strcmp(argv[i + 1], "never") == 0 ? Watcher::kNever : std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--listed") == 0) others = std::atoi(argv[i + 1]);
  }
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher(drops, answerMs, others);
  if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
      !bus.registerService(kWatcher)) {
    std::fprintf(stderr, "cannot own %s\n", qPrintable(kWatcher));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
