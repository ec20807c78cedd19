// The tray icon of a D-Bus tray host (StatusNotifierItem).
#pragma once

#include <memory>

#include "Backend.h"

namespace qtui {

// nullptr when the item cannot be put on the bus.
std::unique_ptr<ui::NativeTrayIcon> CreateSniTrayIcon(ui::TrayIconSpec spec);

}  // namespace qtui
