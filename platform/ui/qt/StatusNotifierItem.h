// Our own tray icon for desktops whose panel hosts icons over D-Bus (the StatusNotifierItem
// protocol: KDE Plasma, XFCE, LXQt, GNOME with its extension). Qt 6.4 has one too, but it decides
// once per process whether such a host exists and exports no menu we can fill, so an icon made
// before the panel is up never appears and a right press finds nothing to show.
//
// Each item has a bus connection of its own, so its name "org.kde.StatusNotifierItem-<pid>-<n>"
// and its objects go away with it: the host sees the item vanish whatever else the program does.
// The item watches the watcher's name: when the panel restarts (and with it the watcher), the item
// registers again and the icon comes back. A watcher that drops the item (refuses it, or lists it
// no more) is asked again a few times, with a short wait between; when it still will not keep it,
// when it leaves a registration unanswered twice in a row, or when the item's bus connection
// closes, the item reports the icon lost.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "DBusDispatch.h"

class QDBusServiceWatcher;
class QMenu;

namespace qtui {

class DBusMenuExporter;

class StatusNotifierItem final : public QDBusVirtualObject {
 public:
  static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kItemPath = "/StatusNotifierItem";
  static constexpr const char* kMenuPath = "/MenuBar";
  // How often a watcher that drops the item is asked again, and the first wait (it doubles).
  static constexpr int kRegisterRetries = 4;
  static constexpr int kRegisterRetryMs = 250;
  // How long a registration waits for the watcher's answer. A watcher answers at once; one that
  // has not answered by then counts as having dropped the item, and a second such silence in a
  // row as a refusal.
  static constexpr int kRegisterAnswerMs = 5000;

  // What the host reports: a primary press (Activate), a middle press (SecondaryActivate), a
  // request for the context menu, at a point on the screen.
  enum class Gesture { Activate, SecondaryActivate, ContextMenu };
  using Activated = std::function<void(Gesture gesture, QPoint where)>;
  // Refused: the watcher would not keep the item; Gone: the item's bus connection closed.
  enum class Loss { Refused, Gone };
  using Lost = std::function<void(Loss loss)>;

  // The session bus connection to ask the bus itself on: Qt's default one while it is up, else one
  // of our own, made again whenever it has died (Qt never reconnects its default one, so a
  // restarted bus would otherwise stay out of reach for the life of the program).
  static QDBusConnection QueryBus();
  // The session bus address with every guid= taken out (the bus at the address, whatever its guid).
  static QString AddressWithoutGuid(const QString& address);
  // True when a watcher is on the session bus and says that a host is registered with it.
  static bool HostPresent();

  // `lost` is called from the event loop, never from inside a call on the item; the owner may
  // destroy the item in it.
  explicit StatusNotifierItem(Activated activated, Lost lost = nullptr);
  ~StatusNotifierItem() override;

  // Puts the item on the bus and registers it with the watcher; false when the bus refuses.
  // `drawings`: the picture drawn for smaller sizes, which the item sends in place of the picture
  // scaled down.
  bool Start(const QImage& picture, const QString& tip, QMenu* menu, const QList<QImage>& drawings = {});
  void SetPicture(const QImage& picture, const QString& tip, const QList<QImage>& drawings = {});
  void SetMenu(QMenu* menu);
  // Takes the item off the bus now (the host drops the icon); nothing reaches the program after it.
  // While the program is being torn down under Qt (the display gone, or from the exit handlers)
  // it makes no call at all: the connection is left to close with the process.
  void Withdraw();

  QString ServiceName() const { return service_; }
  // How often the item registered with a watcher (the first time, after each watcher change and
  // after each drop).
  int Registrations() const { return registrations_; }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  void AddMethods();
  void Register();
  void CheckListed();
  void Dropped();
  void ConnectionClosed();
  void ReportLost(Loss loss);
  void Emit(const char* signal);
  void Gestured(Gesture gesture, const QDBusMessage& message);

  Activated activated_;
  Lost lost_;
  DBusDispatch dispatch_;
  QString connectionName_;
  QDBusConnection connection_{QString()};
  QString service_;
  QImage picture_;
  QList<QImage> drawings_;
  QVariant pixmaps_;  // the picture's pixmaps, made once per picture
  QString iconName_;  // the icon's name in the hicolor theme, when it is installed there
  QString tip_;
  std::unique_ptr<DBusOutbox> outbox_;  // sends the replies; looks whether the connection is up
  std::unique_ptr<DBusMenuExporter> menu_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  std::unique_ptr<QTimer> closed_;        // looks whether the connection is still up
  std::unique_ptr<QTimer> unregistered_;  // started by the watcher's signal that it dropped some item
  QTimer retry_;
  QElapsedTimer sinceRegistered_;  // since the watcher answered the last registration
  int registrations_ = 0;
  int drops_ = 0;
  int awaiting_ = 0;    // registrations that wait for the watcher's answer
  int unanswered_ = 0;  // registrations in a row that the watcher left without an answer
  bool started_ = false;
  bool lostReported_ = false;
};

}  // namespace qtui
