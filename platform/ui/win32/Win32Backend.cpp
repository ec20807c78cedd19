// The Windows backend: the GetMessage loop, SetTimer timers, popup menus, MessageBoxW, and the
// posted message that wakes the GUI thread for the calls other threads queue. Forms and the
// taskbar window are in Win32Form.cpp, the tray icon in Win32Tray.cpp.
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "ExitReport.h"
#include "Synchronize.h"
#include "Win32Windows.h"

namespace win32 {

namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kPostMessage = WM_APP + 2;

ui::AppEvents appEvents;

// The hidden window that owns the timers and the popup menus and receives the posted calls.
class Utility final : public WindowTarget {
 public:
  HWND window = nullptr;
  std::map<std::uintptr_t, std::function<void()>> timers;
  std::map<WORD, std::function<void()>> commands;
  std::uintptr_t nextTimer = 1;
  WORD nextCommand = 1;
  std::mutex postedLock;
  std::deque<std::function<void()>> posted;

  bool HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
    result = 0;
    switch (message) {
      case WM_TIMER: {
        const auto it = timers.find(wParam);
        if (it == timers.end()) return true;
        const std::function<void()> tick = it->second;  // the tick may stop its own timer
        tick();
        return true;
      }
      case WM_COMMAND: {
        const auto it = commands.find(LOWORD(wParam));
        if (it == commands.end()) return false;
        const std::function<void()> click = it->second;
        if (click) click();
        return true;
      }
      case kWakeMessage:
        CheckSynchronize();
        return true;
      case kPostMessage: {
        std::function<void()> call;
        {
          std::lock_guard<std::mutex> guard(postedLock);
          if (posted.empty()) return true;
          call = std::move(posted.front());
          posted.pop_front();
        }
        if (call) call();
        return true;
      }
      default:
        return false;
    }
  }

  WORD NewCommand() {
    // Menu commands are 16 bits; skip 0 and any still in use when the counter comes round.
    do {
      ++nextCommand;
    } while (nextCommand == 0 || commands.count(nextCommand));
    return nextCommand;
  }
};

Utility utility;

class Timer final : public ui::NativeTimer {
 public:
  explicit Timer(std::uintptr_t id) : id_(id) {}
  ~Timer() override {
    KillTimer(utility.window, id_);
    utility.timers.erase(id_);
  }

 private:
  std::uintptr_t id_;
};

class MenuItem final : public ui::NativeMenuItem {
 public:
  MenuItem(HMENU menu, WORD id, std::string caption) : menu_(menu), id_(id), caption_(std::move(caption)) {}
  ~MenuItem() override {
    DeleteMenu(menu_, id_, MF_BYCOMMAND);
    utility.commands.erase(id_);
  }
  void SetCaption(const std::string& caption) override {
    caption_ = caption;
    Apply();
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Apply();
  }

 private:
  void Apply() {
    const std::wstring text = Wide(caption_);
    ModifyMenuW(menu_, id_, MF_BYCOMMAND | MF_STRING | (enabled_ ? MF_ENABLED : MF_GRAYED), id_,
                text.c_str());
  }

  HMENU menu_;
  WORD id_;
  std::string caption_;
  bool enabled_ = true;
};

class Menu final : public ui::NativeMenu {
 public:
  Menu() : menu_(CreatePopupMenu()) {}
  ~Menu() override {
    if (menu_) DestroyMenu(menu_);
  }
  std::unique_ptr<ui::NativeMenuItem> AddItem(const std::string& name, std::function<void()> click) override {
    (void)name;  // Win32 menu items carry no name
    const WORD id = utility.NewCommand();
    utility.commands[id] = std::move(click);
    AppendMenuW(menu_, MF_STRING, id, L"");
    return std::make_unique<MenuItem>(menu_, id, std::string());
  }
  void Popup(int x, int y) override {
    // The menu closes when the user clicks elsewhere only while its owner is the foreground
    // window; the null message afterwards lets a second click open it again.
    SetForegroundWindow(utility.window);
    TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, utility.window, nullptr);
    PostMessageW(utility.window, WM_NULL, 0, 0);
  }

 private:
  HMENU menu_;
};

class Win32Backend final : public ui::Backend {
 public:
  void Initialize(ui::AppEvents events) override {
    appEvents = std::move(events);
    unavailable_.clear();
    if (!RegisterWindowClass()) {
      unavailable_ = "cannot register the program's window class";
      return;
    }
    utility.window = CreateTargetWindow(&utility, WS_EX_TOOLWINDOW, WS_POPUP, "", nullptr);
    if (!utility.window) {
      unavailable_ = "cannot create the program's windows";
      return;
    }
    HWND target = utility.window;
    SetWakeMainThread([target] { PostMessageW(target, kWakeMessage, 0, 0); });
  }

  std::string Unavailable() const override { return unavailable_; }

  void Shutdown() override {
    SetWakeMainThread({});
    for (const auto& entry : utility.timers) KillTimer(utility.window, entry.first);
    utility.timers.clear();
    utility.commands.clear();
    {
      std::lock_guard<std::mutex> guard(utility.postedLock);
      utility.posted.clear();
    }
    if (utility.window) DestroyWindow(utility.window);
    utility.window = nullptr;
    DestroyIconHandles();
    UnregisterWindowClass();
    appEvents = {};
  }

  // The layout's font heights are pixels of its reference screen of 96 pixels per inch. The
  // program declares itself DPI-aware, so Windows does not enlarge its window: the line height is
  // measured as the font comes out at this screen's pixels per inch, and where that differs from
  // the layout's, the form scales its layout by it (150 % gives a window half as large again).
  int TextHeight(const TFont& font) override {
    TFont onScreen = font;
    const int dpi = ScreenPixelsPerInch();
    if (dpi > 0 && dpi != 96) {
      const int h = font.Height();
      onScreen.SetHeight((h * dpi + (h < 0 ? -48 : 48)) / 96);
    }
    int height = 0;
    Measure(onScreen, [&](HDC dc) {
      TEXTMETRICW metrics{};
      if (GetTextMetricsW(dc, &metrics)) height = metrics.tmHeight;
    });
    return height;
  }

  TSize TextExtent(const TFont& font, const std::string& text) override {
    TSize size;
    Measure(font, [&](HDC dc) {
      const std::wstring wide = Wide(text);
      SIZE extent{};
      if (GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &extent))
        size = {extent.cx, extent.cy};
      if (wide.empty()) {
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics)) size.height = metrics.tmHeight;
      }
    });
    return size;
  }

  std::unique_ptr<ui::NativeForm> CreateForm(const std::string& name, ui::FormEvents events) override {
    return CreateWin32Form(name, std::move(events));
  }

  std::unique_ptr<ui::NativeAppWindow> CreateAppWindow(ui::AppWindowEvents events) override {
    return CreateWin32AppWindow(std::move(events));
  }

  std::unique_ptr<ui::NativeTimer> CreateTimer(unsigned intervalMs, std::function<void()> tick) override {
    if (!utility.window) return nullptr;
    const std::uintptr_t id = utility.nextTimer++;
    if (SetTimer(utility.window, id, intervalMs, nullptr) == 0) return nullptr;
    utility.timers[id] = std::move(tick);
    return std::make_unique<Timer>(id);
  }

  std::unique_ptr<ui::NativeMenu> CreatePopupMenu(const std::string& name) override {
    (void)name;
    return std::make_unique<Menu>();
  }

  std::unique_ptr<ui::NativeTrayIcon> CreateTrayIcon(ui::TrayIconSpec spec) override {
    return CreateWin32TrayIcon(std::move(spec));
  }

  TPoint CursorPos() override {
    POINT at{};
    GetCursorPos(&at);
    return {at.x, at.y};
  }

  void ShowMessageBox(const std::string& caption, const std::string& text, ui::MessageBoxIcon icon,
                      ui::MessageBoxButtons) override {
    UINT type = MB_OK | MB_TASKMODAL | MB_ICONSTOP;
    if (icon == ui::MessageBoxIcon::Warning) type = MB_OK | MB_TASKMODAL | MB_ICONWARNING;
    if (icon == ui::MessageBoxIcon::Information) type = MB_OK | MB_TASKMODAL | MB_ICONINFORMATION;
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), type);
  }

  void RunLoop() override {
    if (!quit_) {
      MSG message{};
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!DialogKey(message)) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
        // The loop goes idle: run what other threads queued meanwhile.
        MSG next{};
        if (!PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)) CheckSynchronize();
      }
    }
    quit_ = false;
    // A quit request that ended nothing (it came before the loop) must not end the next loop.
    MSG left{};
    while (PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  void PostQuit() override {
    quit_ = true;
    PostQuitMessage(0);
  }

  void Post(std::function<void()> call) override {
    if (!utility.window) return;
    {
      std::lock_guard<std::mutex> guard(utility.postedLock);
      utility.posted.push_back(std::move(call));
    }
    PostMessageW(utility.window, kPostMessage, 0, 0);
  }

 private:
  static int ScreenPixelsPerInch() {
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
  }

  template <typename Use>
  static void Measure(const TFont& font, Use use) {
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    HFONT made = CreateLayoutFont(font);
    HGDIOBJ old = made ? SelectObject(dc, made) : nullptr;
    use(dc);
    if (made) {
      SelectObject(dc, old);
      DeleteObject(made);
    }
    ReleaseDC(nullptr, dc);
  }

  // Tab and the other dialog keys move between a form's controls.
  static bool DialogKey(MSG& message) {
    for (HWND at = message.hwnd; at; at = GetParent(at))
      if (IsFormWindow(at)) return IsDialogMessageW(at, &message) != 0;
    return false;
  }

  std::string unavailable_;
  bool quit_ = false;
};

}  // namespace

bool SessionMayEnd() {
  return !appEvents.queryEndSession || appEvents.queryEndSession();
}

void SessionEnds(bool ends) {
  if (appEvents.endSession) appEvents.endSession(ends);
}

void CloseRequested() {
  if (appEvents.closeRequest) appEvents.closeRequest();
}

void EndProgramWithSession() {
  // The windows are destroyed by the shutdown routine while the one handling the message is still
  // on the stack; nothing returns into it afterwards. Nothing on the way may wait for the user.
  qv::SessionIsEnding();
  std::exit(0);
}

}  // namespace win32

ui::Backend& ui::PlatformBackend() {
  static win32::Win32Backend backend;
  return backend;
}
