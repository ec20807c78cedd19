// The QMenu behind a popup menu of this backend, for the tray icons that export it.
#pragma once

#include <QMenu>

#include "Backend.h"

namespace qtui {

// nullptr for nullptr or a menu of another backend.
QMenu* QMenuOf(ui::NativeMenu* menu);

// Lets the arrow keys stop on the menu's disabled items too, so that a keyboard and a screen
// reader reach the greyed address and host name as well as "Exit" (they are still not chosen).
void LetKeysReachDisabledItems(QMenu* menu);

}  // namespace qtui
