// The QMenu behind a popup menu of this backend, for the tray icons that export it.
#pragma once

#include <QMenu>

#include "Backend.h"

namespace qtui {

// nullptr for nullptr or a menu of another backend.
QMenu* QMenuOf(ui::NativeMenu* menu);

}  // namespace qtui
