// An open popup menu on X11 holds the pointer and the keyboard, so that a press anywhere else closes
// it and its keys reach it. Qt takes both grabs as the menu opens; when another client still holds
// the pointer then (a shell that answers the press on our icon while it has that press grabbed),
// the grab fails, and Qt does not notice a failed pointer grab: the menu would stay open over
// everything, deaf to presses elsewhere. So, after each popup, the menu checks with the X server
// that it holds both, takes them again on a short timer until it does, and closes when it never
// does.
#pragma once

class QMenu;

namespace qtui {

// Call right after menu->popup(...). Does nothing off X11 (Wayland's compositor closes a popup
// itself).
void KeepPopupGrabbed(QMenu* menu);

}  // namespace qtui
