// What the forms and menus need of the desktop around them: their frame, the display going away
// under them, and where a popup of the program's own can open.
//
// Every form carries its own entry in the task list, on X11 as on Wayland: a window manager that
// cannot minimise (i3, sway's Xwayland) would show any stand-in window the program mapped for it.
#pragma once

#include <QWidget>

#include "UiTypes.h"

namespace qtui {

// Before a form's first show.
void PrepareForm(QWidget* form);
// Also restates the frame: a title bar and a border, with exactly the buttons the form allows.
void FormShown(QWidget* form, TBorderStyle style, TBorderIcons icons);

// Notes Qt's display connection, once the QApplication exists.
void RememberDisplay();
// True once the display has gone away under the program: the X server (Qt then ends the process
// with exit() from inside its loop) or the Wayland compositor (the program ends the process the
// same way, with status 0, when Qt says the connection broke). The exit handlers then destroy
// the static objects: the backend's native objects let go of their Qt objects instead of
// destroying them.
bool DisplayGone();

// True where a popup of the program's own cannot stand alone: on Wayland a popup is placed and
// grabbed relative to a surface of the program, and through Xwayland the X server sees neither
// the pointer nor the keys outside the program's own X windows (a menu opened from the tray there
// would open at a stale place and never close). The tray's menu is then the desktop's rendering
// of the exported one, and the program's own popup opens only over a window of its that has the
// focus.
bool PopupsNeedAParent();
// The window a popup of the program's own hangs from now (the active one), or nullptr.
QWidget* PopupParent();

// Sets the window manager's frame (Motif hints) for a border style and its title-bar buttons.
void SetFrame(QWidget* window, TBorderStyle style, TBorderIcons icons);
// On Wayland: whether Qt's own title bar would show a button the form leaves out. Qt's decoration
// draws minimise, maximise and close whatever the window asks for, so such a form goes without it.
bool NeedsPlainFrame(Qt::WindowFlags flags);

}  // namespace qtui
