/*
 * Every window the backend creates comes from one registered class. The class's procedure looks up
 * the window's WindowTarget in the window's user-data slot and passes each message to it, falling
 * back to the default handling when there is no target or the target declines. RegisterWindowClass
 * must succeed before CreateTargetWindow is called. CreateTargetWindow stores the target only
 * after CreateWindowExW returns, so messages sent during creation get the default handling. The
 * file also converts UTF-8 to the system's UTF-16 text and back, builds fonts, and asks the system
 * for pixels per inch through functions it looks up at run time. It keeps one icon handle per
 * picture until DestroyIconHandles, and records the taskbar window and the live forms in file-wide
 * state.
 */
#include "Win32Windows.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Win32IconBits.h"
#include "Win32Text.h"

namespace win32 {

namespace {

const wchar_t kClassName[] = L"QuorvelWindow";
// Lets a repeated RegisterWindowClass return at once, and makes UnregisterWindowClass do nothing
// when no class is registered.
bool classRegistered = false;
HWND appWindow = nullptr;
std::vector<HWND> formWindows;
// Keyed by the picture's address, so each picture is converted once. A failed conversion is stored
// as nullptr and is not tried again.
std::map<const TIconImage*, HICON> icons;
// The version of the icon resource format CreateIconFromResourceEx is handed.
constexpr DWORD kIconResourceVersion = 0x00030000;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // RegisterWindowMessageW gives 0 when it fails, and 0 is WM_NULL. Without the second test, every
  // WM_NULL would count as an exit request.
  if (message == ExitRequestMessage() && message != 0) {
    CloseRequested();
    return 0;
  }
  // The slot holds 0 until CreateTargetWindow fills it, so messages sent while the window is being
  // created reach DefWindowProcW.
  auto* target = reinterpret_cast<WindowTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (target && target->HandleMessage(window, message, wParam, lParam, result)) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool RegisterWindowClass() {
  if (classRegistered) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class brush may name a system colour as its index plus one; the system then paints with that
  // colour.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kClassName;
  classRegistered = RegisterClassExW(&windowClass) != 0;
  return classRegistered;
}

void UnregisterWindowClass() {
  if (classRegistered) UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  classRegistered = false;
}

UINT ExitRequestMessage() {
  // The name the installer registers too (app/windows/installer.nsi).
  static const UINT message = RegisterWindowMessageW(L"QuorvelExitRequest");
  return message;
}

HWND CreateTargetWindow(WindowTarget* target, DWORD exStyle, DWORD style, const std::string& title,
                        HWND parent) {
  const std::wstring text = Wide(title);
  HWND window = CreateWindowExW(exStyle, kClassName, text.c_str(), style, 0, 0, 0, 0, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // When creation fails, nullptr is returned and no target is stored.
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(target));
  return window;
}

std::wstring Wide(const std::string& utf8) {
  // The copy moves each char16_t unit into one wchar_t, which is only lossless when the two have
  // the same size.
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // A length of 0, or a negative answer, gives the empty string without reading the text.
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  // GetWindowTextW may copy fewer characters than the length first reported. The string is cut to
  // the count it actually gave, and a failure (0) leaves it empty.
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

HFONT CreateLayoutFont(const TFont& font) {
  const TFontStyles style = font.Style();
  // Win32 reads the height as the layout does: negative is the character height, positive the cell.
  std::wstring face = Wide(font.Name());
  if (face.size() > 31) face.resize(31);  // the face name field holds 31 characters and a NUL
  // Bold selects weight 700 and any other style 400. Italic, underline and strike-out are passed
  // as 0 or 1. A width of 0 lets the system choose the width that fits the height.
  return CreateFontW(font.Height(), 0, 0, 0, (style & fsBold) ? FW_BOLD : FW_NORMAL,
                     (style & fsItalic) ? 1 : 0, (style & fsUnderline) ? 1 : 0, (style & fsStrikeOut) ? 1 : 0,
                     static_cast<DWORD>(font.Charset()), 0, 0, 0, 0, face.c_str());
}

COLORREF SysColor(int index) {
  return GetSysColor(index);
}

namespace {

// Windows 10 1607 and later; looked up when first needed, since Windows 7 and 8 lack them.
template <typename Function>
Function* User32Function(const char* name) {
  // GetModuleHandleW only finds an already loaded module; it never loads one. A window program has
  // user32 loaded, and nullptr here makes every lookup give nullptr.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

using GetDpiForWindowFunction = UINT WINAPI(HWND);
using AdjustWindowRectExForDpiFunction = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

int SystemPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  // Without a screen device context, or when the answer is not positive, 96 pixels per inch is
  // assumed.
  if (!dc) return 96;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

int WindowPixelsPerInch(HWND window) {
  // Looked up on the first call only. When the system lacks the function, every call gets the
  // system-wide value instead.
  static auto* const getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  // A null window also falls back to the system-wide value.
  const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemPixelsPerInch();
}

void AdjustFrameForDpi(RECT& frame, DWORD style, DWORD exStyle, int dpi) {
  static auto* const adjustForDpi =
      User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  // Grows the client rectangle in place into the outer window rectangle. When the per-scale
  // function is missing or fails, AdjustWindowRectEx does the same at the system's own scale, and
  // `dpi` is then not used.
  if (adjustForDpi && adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi))) return;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
}

HICON IconHandle(const TIconImage* image) {
  if (!image) return nullptr;
  const auto it = icons.find(image);
  if (it != icons.end()) return it->second;
  // An empty result means the picture could not be converted; nullptr is cached for it.
  std::vector<std::uint8_t> bits = IconResourceBits(*image);
  HICON icon = bits.empty() ? nullptr
                            : CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE,
                                                       kIconResourceVersion, image->width, image->height,
                                                       LR_DEFAULTCOLOR);
  icons[image] = icon;
  return icon;
}

// Every cached handle becomes invalid here. A later IconHandle call creates a new handle for the
// same picture.
void DestroyIconHandles() {
  for (const auto& entry : icons)
    if (entry.second) DestroyIcon(entry.second);
  icons.clear();
}

HWND AppWindowHandle() {
  return appWindow;
}
void SetAppWindowHandle(HWND window) {
  appWindow = window;
}

void FormWindowCreated(HWND window) {
  formWindows.push_back(window);
}
void FormWindowDestroyed(HWND window) {
  // Removes every copy of the handle, so a window recorded twice is gone after one call.
  std::erase(formWindows, window);
}
bool IsFormWindow(HWND window) {
  // A linear search of the live forms, done for each window the keyboard handling asks about.
  return std::find(formWindows.begin(), formWindows.end(), window) != formWindows.end();
}

}  // namespace win32
