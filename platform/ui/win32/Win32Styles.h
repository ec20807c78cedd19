// How the layer's border settings and colours become Win32 window styles and colour values.
#pragma once

#include <windows.h>

#include "Backend.h"
#include "UiTypes.h"

namespace win32 {

struct WindowStyles {
  DWORD style = 0;
  DWORD exStyle = 0;
  bool operator==(const WindowStyles&) const = default;
};

// A form's top-level window styles. The system menu carries the close button; minimise and
// maximise buttons need it, a dialog or tool-window frame shows neither, and only a sizeable frame
// can be maximised. The help button shows only where no minimise or maximise button does.
WindowStyles FormWindowStyles(TBorderStyle style, TBorderIcons icons);

// Whether a form's frame can be resized by the user.
bool IsSizeable(TBorderStyle style);

// What ShowWindow is told for a state of the application's taskbar window. That window has no
// size, so shown in its normal state it carries the task-list entry with nothing on the screen;
// shown minimised it would take the forms it owns off the screen with it. The layer's
// "minimised" (the entry, nothing on the screen) therefore shows it normally, not activated.
int AppWindowShowCommand(ui::AppWindowState state);

// A colour as Win32 paints it: RGB values stand, system colours are looked up through `sysColor`
// (GetSysColor on Windows).
COLORREF ToColorRef(TColor color, COLORREF (*sysColor)(int index));

}  // namespace win32
