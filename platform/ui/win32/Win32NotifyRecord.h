// The record Shell_NotifyIconA is given for one of the backend's tray icons.
#pragma once

#include <cstdint>
#include <string>

#include "Win32Types.h"

namespace win32 {

// What the backend asks of the notification area for one icon.
struct NotifyRequest {
  std::uintptr_t window = 0;  // the icon's message window
  UINT id = 0;
  UINT flags = 0;  // NIF_*
  UINT callbackMessage = 0;
};

// Fills `record` from `request`: the size, the message window, the id, the flags and the callback
// message as they stand, the icon handle, and the tip in the ANSI code page (`ansiTip`), cut to
// what the field holds with its terminating NUL. Every other field is zero.
void FillNotifyRecord(NOTIFYICONDATAA& record, const NotifyRequest& request, std::uintptr_t icon,
                      const std::string& ansiTip);

}  // namespace win32
