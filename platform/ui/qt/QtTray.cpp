#include "QtTray.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>

#include "QtMenu.h"
#include "SniTrayIcon.h"
#include "StatusNotifierItem.h"
#include "XEmbedTray.h"

namespace qtui {

namespace {

// The desktop's style in all but one hint: disabled menu items can be the active one.
class MenuStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

}  // namespace

void LetKeysReachDisabledItems(QMenu* menu) {
  // One style for every menu, going with the application.
  static QPointer<MenuStyle> style;
  if (!style) {
    style = new MenuStyle;
    style->setParent(QCoreApplication::instance());
  }
  menu->setStyle(style);
}

std::unique_ptr<ui::NativeTrayIcon> CreateQtTrayIcon(ui::TrayIconSpec spec) {
  if (StatusNotifierItem::HostPresent()) return CreateSniTrayIcon(std::move(spec));
  // Else an XEmbed tray's, when the screen has a tray manager now.
  return CreateXEmbedTrayIcon(std::move(spec));
}

}  // namespace qtui
