// Counts the D-Bus signals one object sends, by name.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <map>
#include <string>

// Subscribes in its constructor to the LayoutUpdated and ItemsPropertiesUpdated signals of one
// service, path and interface.
class SignalRecorder : public QObject {
  Q_OBJECT

 public:
  SignalRecorder(QDBusConnection bus, const QString& service, const QString& path, const QString& interface)
      : bus_(bus) {
    for (const char* name : {"LayoutUpdated", "ItemsPropertiesUpdated"})
      bus_.connect(service, path, interface, QString::fromLatin1(name), this, SLOT(Signal(QDBusMessage)));
  }
  // A name never received counts 0.
  int Count(const std::string& name) const {
    const auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
  }
  // Resets every count but keeps the bus subscriptions.
  void Clear() { counts_.clear(); }

 public slots:
  // Keyed by the signal's member name, so both subscribed signals share one map.
  void Signal(const QDBusMessage& message) { ++counts_[message.member().toStdString()]; }

 private:
  QDBusConnection bus_;
  std::map<std::string, int> counts_;
};
