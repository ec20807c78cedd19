// The record Shell_NotifyIconA is given for one of the layer's notify-icon requests.
#pragma once

#include <string>

#include "Backend.h"
#include "Win32Types.h"

namespace win32 {

// Fills `record` from `data`: the size, the message window, the id, the flags and the callback
// message as they stand, the icon handle, and the tip in the ANSI code page (`ansiTip`), cut to
// what the field holds with its terminating NUL. Every other field is zero.
void FillNotifyRecord(NOTIFYICONDATAA& record, const ui::NotifyIconData& data, std::uintptr_t icon,
                      const std::string& ansiTip);

}  // namespace win32
