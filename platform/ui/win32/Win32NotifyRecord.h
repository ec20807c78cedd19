// The record Shell_NotifyIconW is given for one of the backend's tray icons.
#pragma once

#include <windows.h>
// After <windows.h>, which it builds on.
#include <shellapi.h>

#include <string>

namespace win32 {

// What the backend asks of the notification area for one icon.
struct NotifyRequest {
  HWND window = nullptr;  // the icon's own window, which gets the callback message
  UINT id = 0;
  UINT flags = 0;  // NIF_*
  UINT callbackMessage = 0;
};

// Fills `record` from `request`: the size, the window, the id, the flags and the callback message
// as they stand, the icon handle, and the tip, cut to what the field holds with its terminating
// NUL and never between the two halves of a character. Every other field is zero.
void FillNotifyRecord(NOTIFYICONDATAW& record, const NotifyRequest& request, HICON icon,
                      const std::u16string& tip);

}  // namespace win32
