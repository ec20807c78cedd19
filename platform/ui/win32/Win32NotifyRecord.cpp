/*
 * Builds a shell notification record by clearing it, copying the request fields and icon handle as
 * given, then copying as much of the tip as fits.
 */
#include "Win32NotifyRecord.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace win32 {

void FillNotifyRecord(NOTIFYICONDATAW& record, const NotifyRequest& request, HICON icon,
                      const std::u16string& tip) {
  std::memset(&record, 0, sizeof record);
  record.cbSize = sizeof record;
  record.hWnd = request.window;
  record.uID = request.id;
  record.uFlags = request.flags;
  record.uCallbackMessage = request.callbackMessage;
  record.hIcon = icon;
  // One slot is kept free for the terminator the memset already wrote, so the copy never reaches
  // the field's last element.
  std::size_t length = std::min(tip.size(), std::size(record.szTip) - 1);
  // A high surrogate whose low half does not fit goes with it.
  if (length > 0 && length < tip.size() && tip[length - 1] >= 0xD800 && tip[length - 1] <= 0xDBFF) --length;
  std::copy_n(tip.begin(), length, record.szTip);
}

}  // namespace win32
