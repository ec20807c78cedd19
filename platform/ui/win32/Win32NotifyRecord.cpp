#include "Win32NotifyRecord.h"

#include <algorithm>
#include <cstring>

namespace win32 {

void FillNotifyRecord(NOTIFYICONDATAA& record, const NotifyRequest& request, std::uintptr_t icon,
                      const std::string& ansiTip) {
  std::memset(&record, 0, sizeof record);
  record.cbSize = sizeof record;
  record.hWnd = request.window;
  record.uID = request.id;
  record.uFlags = request.flags;
  record.uCallbackMessage = request.callbackMessage;
  record.hIcon = icon;
  const std::size_t length = std::min(ansiTip.size(), sizeof record.szTip - 1);
  std::memcpy(record.szTip, ansiTip.data(), length);
}

}  // namespace win32
