#include "SniTrayIcon.h"

#include <QCoreApplication>
#include <QObject>

#include "QtConvert.h"
#include "QtMenu.h"
#include "QtShell.h"
#include "StatusNotifierItem.h"

namespace qtui {

namespace {

// The icon of a D-Bus tray host. The host draws the menu itself from the one we export (a right
// press there shows it without asking us); the other presses come as gestures. The icon is lost
// when the watcher will not keep the item (Refused) or the item's bus connection closes (Gone).
class SniTrayIcon final : public ui::NativeTrayIcon {
 public:
  explicit SniTrayIcon(ui::TrayIconSpec spec)
      : item_(new StatusNotifierItem(
            [activated = std::move(spec.activated)](StatusNotifierItem::Gesture gesture, QPoint) {
              if (!activated) return;
              switch (gesture) {
                case StatusNotifierItem::Gesture::Activate:
                  activated(ui::TrayActivation::LeftPress);
                  break;
                case StatusNotifierItem::Gesture::SecondaryActivate:
                  activated(ui::TrayActivation::MiddlePress);
                  break;
                case StatusNotifierItem::Gesture::ContextMenu:
                  // A host that draws no menu of its own asks for ours: the press of the right button.
                  activated(ui::TrayActivation::RightPress);
                  break;
              }
            },
            [lost = std::move(spec.lost)](StatusNotifierItem::Loss loss) {
              if (lost)
                lost(loss == StatusNotifierItem::Loss::Refused ? ui::TrayLoss::Refused : ui::TrayLoss::Gone);
            })) {
    started_ =
        item_->Start(ToQImage(spec.icon), ToQString(spec.hint), QMenuOf(spec.menu), ToQDrawings(spec.icon));
  }

  // The icon may be taken away from inside its own activation: the item leaves the bus now and
  // the object goes once that is over. While Qt goes down under the program (the display gone,
  // or the exit handlers) the item is only let go of: its connection closes with the process.
  ~SniTrayIcon() override {
    item_->Withdraw();
    if (QCoreApplication::instance() && !DisplayGone())
      item_.release()->deleteLater();
    else
      (void)item_.release();
  }

  bool Started() const { return started_; }

  void SetPicture(const TIconImage* icon, const std::string& hint) override {
    item_->SetPicture(ToQImage(icon), ToQString(hint), ToQDrawings(icon));
  }
  void SetMenu(ui::NativeMenu* menu) override { item_->SetMenu(QMenuOf(menu)); }
  bool Remove() override {
    item_->Withdraw();
    return true;
  }

 private:
  std::unique_ptr<StatusNotifierItem> item_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<ui::NativeTrayIcon> CreateSniTrayIcon(ui::TrayIconSpec spec) {
  auto icon = std::make_unique<SniTrayIcon>(std::move(spec));
  if (icon->Started()) return icon;
  return nullptr;
}

}  // namespace qtui
