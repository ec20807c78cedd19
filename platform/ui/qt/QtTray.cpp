#include "QtTray.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include "QtConvert.h"
#include "QtShell.h"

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

}  // namespace

std::unique_ptr<ui::NativeTrayIcon> CreateQtTrayIcon(ui::TrayIconSpec spec) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<QtTrayIcon>(std::move(spec));
}

}  // namespace qtui
