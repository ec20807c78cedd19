#include "QtTray.h"

#include "SniTrayIcon.h"
#include "StatusNotifierItem.h"
#include "XEmbedTray.h"

namespace qtui {

std::unique_ptr<ui::NativeTrayIcon> CreateQtTrayIcon(ui::TrayIconSpec spec) {
  if (StatusNotifierItem::HostPresent()) return CreateSniTrayIcon(std::move(spec));
  // Else an XEmbed tray's, when the screen has a tray manager now.
  return CreateXEmbedTrayIcon(std::move(spec));
}

}  // namespace qtui
