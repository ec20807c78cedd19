// Looks at quorvel.exe from inside the same Wine session, the way only another Windows program
// can, for the desktop test (wine_desktop_test.py):
//   desktopprobe window          the main window: "process <its Windows process id>",
//                                "shown 0|1" and "text <the edit box's text>", or "none" while
//                                there is no such window
//   desktopprobe menu            the open popup menu: "process <its Windows process id>", then
//                                "item <grayed 0|1> <x> <y> <text>" for each item, x and y the
//                                middle of the item on the screen; "none" while no menu is open
//   desktopprobe layout          the main window's "window <left> <top> <right> <bottom>" on the
//                                screen, "client <width> <height>", then "control <left> <top>
//                                <width> <height>" for each child window, in the window's client
//                                area; "none" without the window
//   desktopprobe dpi N L T R B   tells the main window, as Windows does, that its scale is now N
//                                pixels per inch, with the suggested rectangle L T R B; "none"
//                                without the window
//   desktopprobe at X Y          the window Wine finds at that point of the screen, the one a click
//                                there goes to: "class <its class name>"; "none" where it finds none
//   desktopprobe press-icon      presses and releases the left button on the session's tray icon
//                                windows (Wine's tray icon class) as a click on them does, by
//                                their window messages: "pressed <windows>"
//   desktopprobe cancel          a cancelled session end for the program's windows: each is
//                                asked (one "asked <answer>" line each), then told that the
//                                session goes on; "none" without the program's window
//   desktopprobe restart-shell   the shell forgets the program's icons and announces itself as
//                                a restarted shell does: "removed <icons>"; "none" without the
//                                program's window
// Texts go out as UTF-8.
#include <windows.h>
// after <windows.h>, which it needs
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU, which mingw-w64's headers leave out

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::wstring TextOf(HWND window) {
  wchar_t buffer[512] = {};
  // WM_GETTEXT, not GetWindowTextW: the edit box belongs to another process.
  const LRESULT length = SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

// The program's main window: a top-level window titled "Quorvel" with an edit box. The program's
// other top-level window (its taskbar entry) has the same title but no children.
struct MainWindowSearch {
  HWND found = nullptr;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<MainWindowSearch*>(data);
  if (TextOf(window) == L"Quorvel" && FindWindowExW(window, nullptr, L"Edit", nullptr)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

int ShowWindowState() {
  MainWindowSearch search;
  EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::puts("none");
    return 0;
  }
  DWORD process = 0;
  GetWindowThreadProcessId(search.found, &process);
  std::printf("process %lu\n", static_cast<unsigned long>(process));
  std::printf("shown %d\n", IsWindowVisible(search.found) ? 1 : 0);
  HWND edit = FindWindowExW(search.found, nullptr, L"Edit", nullptr);
  std::printf("text %s\n", Utf8(TextOf(edit)).c_str());
  return 0;
}

HWND MainWindow() {
  MainWindowSearch search;
  EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) std::puts("none");
  return search.found;
}

BOOL CALLBACK ShowControl(HWND child, LPARAM data) {
  HWND parent = reinterpret_cast<HWND>(data);
  if (GetParent(child) != parent) return TRUE;
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  std::printf("control %ld %ld %ld %ld\n", place.left, place.top, place.right - place.left,
              place.bottom - place.top);
  return TRUE;
}

int ShowLayout() {
  HWND window = MainWindow();
  if (!window) return 0;
  RECT frame{}, client{};
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  std::printf("window %ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
  std::printf("client %ld %ld\n", client.right, client.bottom);
  EnumChildWindows(window, ShowControl, reinterpret_cast<LPARAM>(window));
  return 0;
}

// The probe's hook module (MenuReader.cpp) in every process of the session while this lives.
class SessionHook {
 public:
  SessionHook() {
    module_ = LoadLibraryW(L"menureader.dll");
    auto* procedure =
        module_ ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module_, "ReadMenuHook")))
                : nullptr;
    hook_ = procedure ? SetWindowsHookExW(WH_CALLWNDPROC, procedure, module_, 0) : nullptr;
    if (!hook_)
      std::printf("cannot hook: module %d, hook procedure %d, error %lu\n", module_ ? 1 : 0,
                  procedure ? 1 : 0, GetLastError());
  }
  ~SessionHook() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  explicit operator bool() const { return hook_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

// A message's rectangle cannot leave its process, so the hook sends WM_DPICHANGED in the
// program's own thread, with the rectangle packed into the request (four 16-bit numbers).
int ChangeDpi(wchar_t** argv) {
  HWND window = MainWindow();
  if (!window) return 0;
  SessionHook hook;
  if (!hook) return 1;
  const int dpi = _wtoi(argv[2]);
  std::uint64_t packed = 0;
  for (int i = 0; i < 4; ++i)
    packed |= std::uint64_t{static_cast<std::uint16_t>(_wtoi(argv[3 + i]))} << (16 * i);
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, RegisterWindowMessageW(L"QuorvelTestDpiChange"), MAKEWPARAM(dpi, dpi),
                             static_cast<LPARAM>(packed), SMTO_NORMAL, 20000, &ignored)
             ? 0
             : 1;
}

int ShowWindowAt(wchar_t** argv) {
  HWND window = WindowFromPoint(POINT{_wtoi(argv[2]), _wtoi(argv[3])});
  wchar_t name[128] = {};
  if (!window || !GetClassNameW(window, name, 128)) {
    std::puts("none");
    return 0;
  }
  std::printf("class %s\n", Utf8(name).c_str());
  return 0;
}

BOOL CALLBACK PressTrayIcon(HWND window, LPARAM data) {
  wchar_t name[64] = {};
  // Wine 8's X11 driver names them so, Wine 10's explorer __wine_tray_icon.
  if (GetClassNameW(window, name, 64) &&
      (std::wstring(name) == L"__winex11_tray_icon" || std::wstring(name) == L"__wine_tray_icon")) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
    ++*reinterpret_cast<int*>(data);
  }
  return TRUE;
}

int PressTrayIcons() {
  int pressed = 0;
  // Each sits in Wine's stand-in for the panel's window: all windows of the desktop are looked at.
  EnumChildWindows(GetDesktopWindow(), PressTrayIcon, reinterpret_cast<LPARAM>(&pressed));
  std::printf("pressed %d\n", pressed);
  return 0;
}

std::wstring menuLines;
DWORD menuProcess = 0;

LRESULT CALLBACK ReaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    menuLines.assign(static_cast<const wchar_t*>(data->lpData));
    menuProcess = static_cast<DWORD>(data->dwData);
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int ShowMenu() {
  HWND popup = nullptr;
  while ((popup = FindWindowExW(nullptr, popup, L"#32768", nullptr)) != nullptr)
    if (IsWindowVisible(popup)) break;
  if (!popup) {
    std::puts("none");
    return 0;
  }
  // The items are read inside the menu's own process (see MenuReader.cpp), which sends them here.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ReaderProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QuorvelTestMenuReader";
  if (!RegisterClassW(&windowClass)) return 1;
  HWND reader = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  SessionHook hook;
  if (!reader || !hook) {
    std::printf("cannot hook: window %d\n", reader ? 1 : 0);
    return 1;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(popup, kGetMenuHandle, 0, 0, SMTO_NORMAL, 5000, &ignored);
  DWORD owner = 0;
  GetWindowThreadProcessId(popup, &owner);
  if (menuProcess != owner) {
    std::puts("unread");
    return 0;
  }
  std::printf("process %lu\n", menuProcess);
  std::size_t begin = 0;
  for (std::size_t end = menuLines.find(L'\n'); end != std::wstring::npos;
       end = menuLines.find(L'\n', begin)) {
    std::printf("item %s\n", Utf8(menuLines.substr(begin, end - begin)).c_str());
    begin = end + 1;
  }
  return 0;
}

// A session end that another program cancels, as Windows delivers it: every top-level window of
// the program (hidden ones too, not message-only ones) is asked, then told that the session goes
// on. Wine's own wineboot --end-session cannot show this: it asks one program after another and
// tells each that agreed that the session ends before it asks the next one.
struct ProgramWindows {
  DWORD process = 0;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectProgramWindows(HWND window, LPARAM data) {
  auto* program = reinterpret_cast<ProgramWindows*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == program->process) program->windows.push_back(window);
  return TRUE;
}

// The top-level windows of the process that has the main window; says "none" when there is none.
bool FindProgramWindows(ProgramWindows& program) {
  MainWindowSearch search;
  EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::puts("none");
    return false;
  }
  GetWindowThreadProcessId(search.found, &program.process);
  EnumWindows(CollectProgramWindows, reinterpret_cast<LPARAM>(&program));
  return true;
}

int CancelSessionEnd() {
  ProgramWindows program;
  if (!FindProgramWindows(program)) return 0;
  for (HWND window : program.windows) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer);
    std::printf("asked %lu\n", static_cast<unsigned long>(answer));
  }
  for (HWND window : program.windows) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 5000, &ignored);
  }
  return 0;
}

// What a restart of the shell does to the program: the shell forgets the program's icon and, once
// up again, broadcasts "TaskbarCreated" to every top-level window. The icon is forgotten here by
// its window and id (the program numbers its icons from 1), whatever window the program keeps it
// on, message-only ones too.
int RestartShell() {
  ProgramWindows program;
  if (!FindProgramWindows(program)) return 0;
  HWND messageOnly = nullptr;
  while ((messageOnly = FindWindowExW(HWND_MESSAGE, messageOnly, nullptr, nullptr)) != nullptr)
    (void)CollectProgramWindows(messageOnly, reinterpret_cast<LPARAM>(&program));
  int removed = 0;
  for (HWND window : program.windows)
    for (UINT id = 1; id <= 64; ++id) {
      NOTIFYICONDATAW icon{};
      icon.cbSize = sizeof icon;
      icon.hWnd = window;
      icon.uID = id;
      if (Shell_NotifyIconW(NIM_DELETE, &icon)) ++removed;
    }
  std::printf("removed %d\n", removed);
  SendNotifyMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  int status = 2;
  if (command == L"window" && argc == 2) status = ShowWindowState();
  if (command == L"menu" && argc == 2) status = ShowMenu();
  if (command == L"layout" && argc == 2) status = ShowLayout();
  if (command == L"at" && argc == 4) status = ShowWindowAt(argv);
  if (command == L"press-icon" && argc == 2) status = PressTrayIcons();
  if (command == L"dpi" && argc == 7) status = ChangeDpi(argv);
  if (command == L"cancel" && argc == 2) status = CancelSessionEnd();
  if (command == L"restart-shell" && argc == 2) status = RestartShell();
  std::fflush(stdout);
  return status;
}
