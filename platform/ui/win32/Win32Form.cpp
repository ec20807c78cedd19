// A form as a top-level window owned by the application's taskbar window, with child STATIC, EDIT
// and BUTTON controls.
#include <map>
#include <vector>

#include "ReadingOrder.h"
#include "Win32Styles.h"
#include "Win32Windows.h"
#include "WorkArea.h"

namespace win32 {

namespace {

const wchar_t* ControlClass(ui::ControlKind kind) {
  switch (kind) {
    case ui::ControlKind::Label:
      return L"STATIC";
    case ui::ControlKind::Edit:
      return L"EDIT";
    case ui::ControlKind::Button:
      return L"BUTTON";
  }
  return L"STATIC";
}

// WM_DPICHANGED, which mingw-w64's headers declare only for Windows 8.1 and later.
constexpr UINT kDpiChanged = 0x02E0;

// A form's scale. The layout's numbers (positions, sizes, font heights) are pixels of the screen
// it was read for, at the system's pixels per inch then; the window stands on a monitor of its
// own pixels per inch, which changes when it is moved to a monitor of another scale.
struct Scale {
  int layout = 96;
  int window = 96;
  int operator()(int value) const { return layout == window ? value : MulDiv(value, window, layout); }
};

class Control final : public ui::NativeControl {
 public:
  Control(ui::ControlKind kind, HWND window, const Scale& scale)
      : kind_(kind), window_(window), scale_(scale) {}
  ~Control() override {
    if (window_) DestroyWindow(window_);
    if (font_) DeleteObject(font_);
  }

  void SetBounds(int left, int top, int width, int height) override {
    bounds_ = {left, top, width, height};
    MoveWindow(window_, scale_(left), scale_(top), scale_(width), scale_(height), 1);
  }
  void SetText(const std::string& text) override { SetWindowTextW(window_, Wide(text).c_str()); }
  std::string Text() const override { return WindowText(window_); }
  void SetFont(const TFont& font) override {
    TFont scaled = font;
    scaled.SetHeight(scale_(font.Height()));
    HFONT made = CreateLayoutFont(scaled);
    if (!made) return;
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(made), 1);
    if (font_) DeleteObject(font_);
    font_ = made;
    layoutFont_ = font;
    textColor_ = font.Color();
  }

  // The form's scale changed: bounds and font again, from the layout's numbers.
  void Rescale() {
    SetBounds(bounds_.left, bounds_.top, bounds_.width, bounds_.height);
    if (font_) SetFont(layoutFont_);
  }

  ui::ControlKind Kind() const { return kind_; }
  HWND Window() const { return window_; }
  TColor TextColor() const { return textColor_; }

 private:
  ui::ControlKind kind_;
  HWND window_;
  const Scale& scale_;  // the form's, which outlives its native controls' use
  struct {
    int left = 0, top = 0, width = 0, height = 0;
  } bounds_;
  HFONT font_ = nullptr;
  TFont layoutFont_;
  TColor textColor_ = clWindowText;
};

class Form final : public ui::NativeForm, public WindowTarget {
 public:
  Form(const std::string& name, ui::FormEvents events) : events_(std::move(events)) {
    const WindowStyles styles = FormWindowStyles(style_, icons_);
    window_ = CreateTargetWindow(this, styles.exStyle, styles.style, name, AppWindowHandle());
    if (window_) FormWindowCreated(window_);
    scale_.layout = SystemPixelsPerInch();
    scale_.window = WindowPixelsPerInch(window_);
  }

  ~Form() override {
    if (!window_) return;
    FormWindowDestroyed(window_);
    ShowWindow(window_, SW_HIDE);
    // The controls are destroyed by their owners; the window takes whatever is left with it.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    if (brush_) DeleteObject(brush_);
  }

  std::unique_ptr<ui::NativeControl> CreateControl(ui::ControlKind kind, const std::string& name,
                                                   std::function<void()> click) override {
    (void)name;  // Win32 controls carry no name
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (kind) {
      case ui::ControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ui::ControlKind::Edit:
        style |= ES_AUTOHSCROLL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ui::ControlKind::Button:
        style |= BS_PUSHBUTTON;
        break;
    }
    const std::uintptr_t id = nextId_++;
    HWND child = CreateWindowExW(exStyle, ControlClass(kind), L"", style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(id), GetModuleHandleW(nullptr), nullptr);
    auto control = std::make_unique<Control>(kind, child, scale_);
    controls_[child] = control.get();
    if (click) clicks_[child] = std::move(click);
    return control;
  }

  void SetCaption(const std::string& caption) override { SetWindowTextW(window_, Wide(caption).c_str()); }

  void SetGeometry(int left, int top, int clientWidth, int clientHeight) override {
    left_ = left;
    top_ = top;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    ApplyGeometry();
  }

  void SetBorder(TBorderStyle style, TBorderIcons icons) override {
    style_ = style;
    icons_ = icons;
    const WindowStyles styles = FormWindowStyles(style, icons);
    const bool visible = IsWindowVisible(window_) != 0;
    SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(styles.style | (visible ? WS_VISIBLE : 0)));
    SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(styles.exStyle));
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ApplyGeometry();
  }

  void SetColor(TColor color) override {
    HBRUSH made = CreateSolidBrush(ToColorRef(color, &SysColor));
    if (!made) return;
    if (brush_) DeleteObject(brush_);
    brush_ = made;
    InvalidateRect(window_, nullptr, 1);
  }

  void SetIcon(const TIconImage* icon) override {
    HICON handle = IconHandle(icon);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handle));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle));
  }

  void SetTabOrder(const std::vector<ui::NativeControl*>& order) override {
    // The dialog keyboard handling walks the controls in z-order: stack them in tab order, each
    // with a tab stop.
    HWND previous = nullptr;
    for (ui::NativeControl* control : order) {
      auto* own = dynamic_cast<Control*>(control);
      if (!own) continue;
      HWND child = own->Window();
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
      SetWindowLongPtrW(child, GWL_STYLE, static_cast<LONG_PTR>(style | WS_TABSTOP));
      // HWND_TOP (null) puts the first at the top; each next one goes right below the one before.
      SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      previous = child;
    }
    // The system names an edit box after the label right before it in z-order.
    std::vector<HWND> windows;
    std::vector<ui::ControlBox> boxes;
    for (const auto& [child, control] : controls_) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
      windows.push_back(child);
      boxes.push_back({control->Kind(), r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    const std::vector<int> labels = ui::NamingLabels(boxes);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (labels[i] < 0) continue;
      HWND label = windows[static_cast<std::size_t>(labels[i])];
      HWND before = GetWindow(windows[i], GW_HWNDPREV);
      if (before != label)
        SetWindowPos(label, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }

  void SetFocusControl(ui::NativeControl* control) override {
    auto* own = dynamic_cast<Control*>(control);
    focus_ = own ? own->Window() : nullptr;
    if (focus_ && IsWindowVisible(window_)) SetFocus(focus_);
  }

  void SetVisible(bool visible) override {
    minimized_ = false;
    if (!visible) {
      ShowWindow(window_, SW_HIDE);
      return;
    }
    ApplyGeometry(true);
    ShowWindow(window_, SW_SHOWNORMAL);
    if (!shownOnce_) {
      shownOnce_ = true;
      SetForegroundWindow(window_);
      if (focus_) SetFocus(focus_);
    }
  }

  // A form owned by the taskbar window is not minimised on its own (it would shrink to a bar on
  // the desktop): it goes off the screen and the taskbar entry is minimised, as Win32 does with
  // owned windows, and comes back the same way.
  void SetMinimized(bool minimized) override {
    HWND app = AppWindowHandle();
    if (minimized) {
      if (!IsWindowVisible(window_)) return;
      minimized_ = true;
      ShowWindow(window_, SW_HIDE);
      if (app && IsWindowVisible(app) && !IsIconic(app)) ShowWindow(app, SW_MINIMIZE);
      return;
    }
    if (!minimized_) return;
    minimized_ = false;
    if (app && IsIconic(app)) ShowWindow(app, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
  }

  void BringToFront() override {
    BringWindowToTop(window_);
    SetForegroundWindow(window_);
  }

  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    switch (message) {
      case WM_CLOSE:
        // The form's close operation decides; the window never closes by itself.
        if (events_.closeRequest) events_.closeRequest();
        result = 0;
        return true;
      case WM_WINDOWPOSCHANGED: {
        // Where the user dragged the window is where it comes back when shown again.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        RECT frame{};
        if (!(pos->flags & SWP_NOMOVE) && IsWindowVisible(window) && !IsIconic(window) &&
            GetWindowRect(window, &frame) && (frame.left != left_ || frame.top != top_)) {
          left_ = frame.left;
          top_ = frame.top;
          if (events_.moved) events_.moved(left_, top_);
        }
        return false;
      }
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE && events_.minimized) {
          events_.minimized();
          return true;
        }
        if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(window) && events_.restored) {
          events_.restored();
          return true;
        }
        return false;
      case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lParam);
        // Enter: the dialog manager finds no default button and sends IDOK from no control. It
        // presses the focused button, as Enter does on the other desktops; elsewhere it does nothing.
        if (!from && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) from = GetFocus();
        if (HIWORD(wParam) != BN_CLICKED || !from) return false;
        const auto it = clicks_.find(from);
        if (it == clicks_.end()) return false;
        const std::function<void()> click = it->second;  // the handler may destroy the form
        click();
        result = 0;
        return true;
      }
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          lastFocus_ = GetFocus();
        } else if (HWND to = lastFocus_ ? lastFocus_ : focus_) {
          SetFocus(to);
          result = 0;
          return true;
        }
        return false;
      case kDpiChanged: {
        // Moved to a monitor of another scale (or the scale changed): the controls and their
        // fonts at the new one, the window where and as large as the system suggests.
        const int dpi = HIWORD(wParam);
        if (dpi <= 0) return false;
        scale_.window = dpi;
        RescaleControls();
        if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
          SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        result = 0;
        return true;
      }
      case WM_ERASEBKGND: {
        if (!brush_) return false;
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush_);
        result = 1;
        return true;
      }
      case WM_CTLCOLORSTATIC: {
        const auto it = controls_.find(reinterpret_cast<HWND>(lParam));
        if (!brush_ || it == controls_.end() || it->second->Kind() != ui::ControlKind::Label) return false;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(it->second->TextColor(), &SysColor));
        result = reinterpret_cast<LRESULT>(brush_);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // fit: moved where the frame stands wholly inside its monitor's work area (on showing).
  void ApplyGeometry(bool fit = false) {
    const WindowStyles styles = FormWindowStyles(style_, icons_);
    RECT frame{0, 0, scale_(clientWidth_), scale_(clientHeight_)};
    // The frame as the system draws it at the window's scale.
    AdjustFrameForDpi(frame, styles.style, styles.exStyle, scale_.window);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // The position is the frame's outer top-left corner.
    TPoint at{left_, top_};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const RECT wanted{left_, top_, left_ + width, top_ + height};
    if (fit && GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT& work = monitor.rcWork;
      at = ui::FitIntoArea(at, {width, height},
                           {work.left, work.top, work.right - work.left, work.bottom - work.top});
    }
    SetWindowPos(window_, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The controls still alive are those whose windows are still children of the form.
  void RescaleControls() {
    EnumChildWindows(
        window_,
        [](HWND child, LPARAM data) -> BOOL {
          auto* form = reinterpret_cast<Form*>(data);
          const auto it = form->controls_.find(child);
          if (it != form->controls_.end() && GetParent(child) == form->window_) it->second->Rescale();
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }

  ui::FormEvents events_;
  HWND window_ = nullptr;
  Scale scale_;
  HBRUSH brush_ = nullptr;
  HWND focus_ = nullptr;
  HWND lastFocus_ = nullptr;
  TBorderStyle style_ = bsSizeable;
  TBorderIcons icons_ = kDefaultBorderIcons;
  int left_ = 0, top_ = 0, clientWidth_ = 0, clientHeight_ = 0;
  bool shownOnce_ = false;
  bool minimized_ = false;
  // Above the dialog manager's own command numbers (IDOK, IDCANCEL, ...).
  std::uintptr_t nextId_ = 100;
  std::map<HWND, Control*> controls_;
  std::map<HWND, std::function<void()>> clicks_;
};

// The application's taskbar window: a zero-size top-level window whose caption and icon are the
// program's entry in the task list. What the user does to that entry comes to the layer as the
// application's messages.
class AppWindow final : public ui::NativeAppWindow, public WindowTarget {
 public:
  explicit AppWindow(ui::AppWindowEvents events) : events_(std::move(events)) {
    window_ = CreateTargetWindow(
        this, 0, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, "", nullptr);
    if (window_) {
      // Centred on the screen, so a restore or minimise animation starts from the middle.
      SetWindowPos(window_, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                   0, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetAppWindowHandle(window_);
  }
  ~AppWindow() override {
    SetAppWindowHandle(nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

  void SetTitle(const std::string& title) override { SetWindowTextW(window_, Wide(title).c_str()); }
  void SetIcon(const TIconImage* icon) override {
    HICON handle = IconHandle(icon);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(handle));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle));
  }
  void SetState(ui::AppWindowState state) override { ShowWindow(window_, AppWindowShowCommand(state)); }
  void BringToFront() override { SetForegroundWindow(window_); }

  bool HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
    switch (message) {
      case WM_SYSCOMMAND:
        // The entry itself follows a minimise or restore; a close is the layer's alone.
        switch (wParam & 0xFFF0) {
          case SC_MINIMIZE:
            Run(events_.minimize);
            return false;
          case SC_RESTORE:
            Run(events_.restore);
            return false;
          case SC_CLOSE:
            Run(events_.close);
            result = 0;
            return true;
          default:
            return false;
        }
      case WM_CLOSE:
        Run(events_.close);
        result = 0;
        return true;
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) Run(events_.activated);
        return false;
      case WM_QUERYENDSESSION:
        result = SessionMayEnd() ? TRUE : FALSE;
        return true;
      case WM_ENDSESSION:
        // A query only asks; this tells. When the session does end, the system ends the process as
        // soon as this returns, so the program's exit runs here, in full (the icon, the history
        // file, the sockets library), and never returns.
        SessionEnds(wParam != 0);
        if (wParam) EndProgramWithSession();
        result = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  static void Run(const std::function<void()>& event) {
    if (event) event();
  }

  ui::AppWindowEvents events_;
  HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<ui::NativeForm> CreateWin32Form(const std::string& name, ui::FormEvents events) {
  return std::make_unique<Form>(name, std::move(events));
}

std::unique_ptr<ui::NativeAppWindow> CreateWin32AppWindow(ui::AppWindowEvents events) {
  return std::make_unique<AppWindow>(std::move(events));
}

}  // namespace win32
