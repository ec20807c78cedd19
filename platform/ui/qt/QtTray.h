// The notification-area icon: our own StatusNotifierItem when a D-Bus tray host is on the session
// bus, else our own XEmbed icon in the screen's tray.
#pragma once

#include <memory>

#include "Backend.h"

namespace qtui {

// Decided anew on every call, so that a panel that came up since the last one is used. nullptr
// when the desktop has no notification area right now.
std::unique_ptr<ui::NativeTrayIcon> CreateQtTrayIcon(ui::TrayIconSpec spec);

}  // namespace qtui
