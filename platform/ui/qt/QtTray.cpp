#include "QtTray.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include "QtConvert.h"
#include "QtMenu.h"
#include "QtShell.h"
#include "SniTrayIcon.h"
#include "StatusNotifierItem.h"

namespace qtui {

namespace {

class QtTrayIcon final : public ui::NativeTrayIcon {
 public:
  explicit QtTrayIcon(ui::TrayIconSpec spec) : icon_(new QSystemTrayIcon(ToQIcon(spec.icon))) {
    icon_->setToolTip(ToQString(spec.hint));
    // The program opens its own menu on a press (it runs ShowMenu), so Qt is given none: a
    // context menu of Qt's would open a second time on a right press.
    QObject::connect(icon_.data(), &QSystemTrayIcon::activated, icon_.data(),
                     [activated = std::move(spec.activated)](QSystemTrayIcon::ActivationReason reason) {
                       switch (reason) {
                         case QSystemTrayIcon::Trigger:
                           activated(ui::TrayActivation::LeftPress);
                           break;
                         case QSystemTrayIcon::Context:
                           activated(ui::TrayActivation::RightPress);
                           break;
                         case QSystemTrayIcon::MiddleClick:
                           activated(ui::TrayActivation::MiddlePress);
                           break;
                         case QSystemTrayIcon::DoubleClick:
                           activated(ui::TrayActivation::LeftDoubleClick);
                           break;
                         default:
                           break;
                       }
                     });
    icon_->show();
  }

  // The icon may be taken away from inside its own activation: Qt deletes it once that is over.
  ~QtTrayIcon() override {
    if (!icon_ || DisplayGone()) return;
    icon_->hide();
    icon_->deleteLater();
  }

  void SetPicture(const TIconImage* icon, const std::string& hint) override {
    if (!icon_) return;
    icon_->setIcon(ToQIcon(icon));
    icon_->setToolTip(ToQString(hint));
  }

  void SetMenu(ui::NativeMenu*) override {}

  bool Remove() override {
    if (icon_) icon_->hide();
    return true;
  }

 private:
  QPointer<QSystemTrayIcon> icon_;
};

bool WatcherOnBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()
             ->isServiceRegistered(QString::fromLatin1(StatusNotifierItem::kWatcherService))
             .value();
}

}  // namespace

std::unique_ptr<ui::NativeTrayIcon> CreateQtTrayIcon(ui::TrayIconSpec spec) {
  if (StatusNotifierItem::HostPresent()) return CreateSniTrayIcon(std::move(spec));
  // QSystemTrayIcon would take the D-Bus path itself when it finds a watcher the first time one is
  // made, and keep that decision for the life of the process: an item without our menu, and no
  // way back to the XEmbed tray. So it is made only when no watcher is on the bus, and it then
  // docks in the XEmbed tray; a watcher without a host gives no icon until a host registers.
  if (WatcherOnBus() || !QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<QtTrayIcon>(std::move(spec));
}

}  // namespace qtui
