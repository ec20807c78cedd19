// A hook module that the desktop probe puts into the program's process to read its popup menu.
// A menu handle means something only in the process that made the menu: in Wine, another process
// asking for its items gets nothing. So the probe hooks the window procedures of the session; a
// message the probe sends to the open menu runs this hook in the program's thread, which reads the
// items there and sends them back to the probe's window as WM_COPYDATA: one line per item,
// "<grayed 0|1> <x> <y> <text>", x and y the middle of the item on the screen, in UTF-16.
// The probe's "QuorvelTestDpiChange" to a window is turned here, in the window's own thread, into
// WM_DPICHANGED with its rectangle (left, top, right, bottom packed in the request's lParam).
#include <windows.h>

#include <string>

namespace {

constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU, which mingw-w64's headers leave out
bool reading = false;                    // the hook's own MN_GETHMENU below passes through it

std::wstring Items(HMENU menu) {
  std::wstring lines;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    const int length = GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    RECT place{};
    GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &place);
    lines += std::to_wstring((state & MF_GRAYED) ? 1 : 0) + L" " +
             std::to_wstring((place.left + place.right) / 2) + L" " +
             std::to_wstring((place.top + place.bottom) / 2) + L" " +
             std::wstring(text, static_cast<std::size_t>(length > 0 ? length : 0)) + L"\n";
  }
  return lines;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ReadMenuHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  static const UINT dpiChange = RegisterWindowMessageW(L"QuorvelTestDpiChange");
  if (code == HC_ACTION && call->message == dpiChange && dpiChange != 0) {
    const auto packed = static_cast<unsigned long long>(call->lParam);
    const auto part = [packed](int i) {
      return static_cast<LONG>(static_cast<short>((packed >> (16 * i)) & 0xFFFF));
    };
    RECT suggested{part(0), part(1), part(2), part(3)};
    SendMessageW(call->hwnd, 0x02E0, call->wParam, reinterpret_cast<LPARAM>(&suggested));  // WM_DPICHANGED
  }
  wchar_t className[16] = {};
  if (code == HC_ACTION && !reading && call->message == kGetMenuHandle &&
      GetClassNameW(call->hwnd, className, 16) && std::wstring(className) == L"#32768") {
    reading = true;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(call->hwnd, kGetMenuHandle, 0, 0));
    reading = false;
    if (HWND reader = FindWindowW(L"QuorvelTestMenuReader", nullptr)) {
      std::wstring lines = menu ? Items(menu) : L"";
      COPYDATASTRUCT data{};
      data.dwData = GetCurrentProcessId();
      data.cbData = static_cast<DWORD>((lines.size() + 1) * sizeof(wchar_t));
      data.lpData = lines.data();
      SendMessageW(reader, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
