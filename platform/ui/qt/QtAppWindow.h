// The application's taskbar window as a Qt top-level widget.
#pragma once

#include <memory>

#include "Backend.h"

namespace qtui {

std::unique_ptr<ui::NativeAppWindow> CreateQtAppWindow(ui::AppWindowEvents events);

}  // namespace qtui
