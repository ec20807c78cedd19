// The notification-area icon through QSystemTrayIcon (an XEmbed tray, or a StatusNotifierItem
// host when Qt finds one on the session bus).
#pragma once

#include <memory>

#include "Backend.h"

namespace qtui {

// nullptr when Qt sees no notification area.
std::unique_ptr<ui::NativeTrayIcon> CreateQtTrayIcon(ui::TrayIconSpec spec);

}  // namespace qtui
