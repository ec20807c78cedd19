// Our own tray icon for desktops whose panel hosts icons over D-Bus (the StatusNotifierItem
// protocol: KDE Plasma, XFCE, LXQt, GNOME with its extension). Qt 6.4 has one too, but it decides
// once per process whether such a host exists and exports no menu we can fill, so an icon made
// before the panel is up never appears and a right press finds nothing to show.
//
// Each item has a bus connection of its own, so its name "org.kde.StatusNotifierItem-<pid>-<n>"
// and its objects go away with it: the host sees the item vanish whatever else the program does.
// The item watches the watcher's name: when the panel restarts (and with it the watcher), the item
// registers again and the icon comes back.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QMenu;

namespace qtui {

class DBusMenuExporter;

class StatusNotifierItem final : public QDBusVirtualObject {
 public:
  static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kItemPath = "/StatusNotifierItem";
  static constexpr const char* kMenuPath = "/MenuBar";

  // What the host reports: a primary press (Activate), a middle press (SecondaryActivate), a
  // request for the context menu, at a point on the screen.
  enum class Gesture { Activate, SecondaryActivate, ContextMenu };
  using Activated = std::function<void(Gesture gesture, QPoint where)>;

  // True when a watcher is on the session bus and says that a host is registered with it.
  static bool HostPresent();

  explicit StatusNotifierItem(Activated activated);
  ~StatusNotifierItem() override;

  // Puts the item on the bus and registers it with the watcher; false when the bus refuses.
  bool Start(const QImage& picture, const QString& tip, QMenu* menu);
  void SetPicture(const QImage& picture, const QString& tip);
  void SetMenu(QMenu* menu);
  // Takes the item off the bus now (the host drops the icon); nothing reaches the program after it.
  void Withdraw();

  QString ServiceName() const { return service_; }
  // How often the item registered with a watcher (the first time and after each watcher change).
  int Registrations() const { return registrations_; }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  void Register();
  void Emit(const char* signal);
  void ReplyProperties(const QDBusMessage& message);

  Activated activated_;
  QString connectionName_;
  QDBusConnection connection_{QString()};
  QString service_;
  QImage picture_;
  QString tip_;
  std::unique_ptr<DBusMenuExporter> menu_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  int registrations_ = 0;
  bool started_ = false;
};

}  // namespace qtui
