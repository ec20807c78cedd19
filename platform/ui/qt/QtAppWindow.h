// The application's taskbar window on Linux: no window at all.
#pragma once

#include <memory>

#include "Backend.h"

namespace qtui {

// The application's entry in the task list is its forms' own, on X11 as on Wayland: a stand-in
// window mapped only to carry the entry shows as a window of its own wherever the window manager
// cannot minimise (i3, sway's Xwayland, GNOME's overview). So nothing is mapped: the object only
// gives the application its icon, and what the user does to a form's entry comes back through
// that form (its own minimise and restore reports).
std::unique_ptr<ui::NativeAppWindow> CreateQtAppWindow(ui::AppWindowEvents events);

}  // namespace qtui
