// The notification-area icon in an XEmbed tray: a small X window of our own that the tray manager
// (the owner of the screen's _NET_SYSTEM_TRAY_S<n> selection) embeds. The icon follows whoever owns
// that selection now, and counts as docked only once a tray has really embedded and mapped it.
#pragma once

#include <memory>

#include "Backend.h"

namespace qtui {

// nullptr when the program is not on an X server, or no tray manager owns the selection now.
std::unique_ptr<ui::NativeTrayIcon> CreateXEmbedTrayIcon(ui::TrayIconSpec spec);

// How long a tray manager has to embed the icon once it was asked to dock it; with no embedding
// by then the icon was refused (never docked) or is gone (it had been docked before).
constexpr int kEmbedWaitMs = 3000;
// How long a docked icon waits for a tray to come back once its tray went away (a panel that
// restarts) before it reports the icon gone for good.
constexpr int kTrayReturnWaitMs = 10000;

}  // namespace qtui
