// The notification-area icon: Shell_NotifyIconW with the icon's own window, which receives the
// shell's callback message and turns the mouse message in it into an activation. The window is a
// hidden top-level one (never shown, no taskbar entry), not a message-only one: only top-level
// windows get the broadcast that the shell has started again, and the session messages.
#include "Win32NotifyRecord.h"
#include "Win32Text.h"
#include "Win32Windows.h"

namespace win32 {

namespace {

constexpr UINT kCallbackMessage = WM_USER + 1;

UINT nextId = 1;

// The message the shell broadcasts to every top-level window when it has started.
UINT TaskbarCreated() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

bool Activation(LPARAM mouse, ui::TrayActivation& activation) {
  switch (static_cast<UINT>(mouse & 0xFFFF)) {
    case WM_LBUTTONDOWN:
      activation = ui::TrayActivation::LeftPress;
      return true;
    case WM_LBUTTONUP:
      activation = ui::TrayActivation::LeftRelease;
      return true;
    case WM_LBUTTONDBLCLK:
      activation = ui::TrayActivation::LeftDoubleClick;
      return true;
    case WM_RBUTTONDOWN:
      activation = ui::TrayActivation::RightPress;
      return true;
    case WM_RBUTTONUP:
      activation = ui::TrayActivation::RightRelease;
      return true;
    case WM_RBUTTONDBLCLK:
      activation = ui::TrayActivation::RightDoubleClick;
      return true;
    case WM_MBUTTONDOWN:
      activation = ui::TrayActivation::MiddlePress;
      return true;
    case WM_MBUTTONUP:
      activation = ui::TrayActivation::MiddleRelease;
      return true;
    case WM_MBUTTONDBLCLK:
      activation = ui::TrayActivation::MiddleDoubleClick;
      return true;
    case WM_MOUSEMOVE:
      activation = ui::TrayActivation::Move;
      return true;
    case WM_CONTEXTMENU:
      activation = ui::TrayActivation::ContextRequest;
      return true;
    default:
      return false;
  }
}

class TrayIcon final : public ui::NativeTrayIcon, public WindowTarget {
 public:
  explicit TrayIcon(ui::TrayIconSpec spec)
      : icon_(spec.icon), hint_(std::move(spec.hint)), activated_(std::move(spec.activated)), id_(nextId++) {}

  ~TrayIcon() override {
    if (added_) (void)Notify(NIM_DELETE);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

  bool Add() {
    window_ = CreateTargetWindow(this, WS_EX_TOOLWINDOW, WS_POPUP, "", nullptr);
    shown_ = added_ = window_ && Notify(NIM_ADD);
    return shown_;
  }

  void SetPicture(const TIconImage* icon, const std::string& hint) override {
    icon_ = icon;
    hint_ = hint;
    if (added_) (void)Notify(NIM_MODIFY);
  }

  // The shell draws no menu of its own: the layer opens the icon's menu itself.
  void SetMenu(ui::NativeMenu*) override {}

  // An icon the shell lost and did not take back has nothing left to remove.
  bool Remove() override {
    if (!shown_ || (added_ && !Notify(NIM_DELETE))) return false;
    shown_ = added_ = false;
    return true;
  }

  bool HandleMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) override {
    if (message == TaskbarCreated() && message != 0) {
      // The shell started again (Explorer was restarted, or it redrew the taskbar) and may know
      // no icons: add ours back if it is meant to be shown. A shell that refuses the add and knows
      // no icon to change does not have it; the next start of the shell tries again.
      if (shown_) added_ = Notify(NIM_ADD) || Notify(NIM_MODIFY);
      result = 0;
      return true;
    }
    if (message != kCallbackMessage) return false;
    ui::TrayActivation activation{};
    if (activated_ && Activation(lParam, activation)) {
      const auto activated = activated_;  // the handler may take the icon away
      activated(activation);
    }
    result = 0;
    return true;
  }

 private:
  bool Notify(DWORD command) {
    NotifyRequest request;
    request.window = window_;
    request.id = id_;
    request.flags = NIF_MESSAGE | NIF_ICON | (hint_.empty() ? 0u : NIF_TIP);
    request.callbackMessage = kCallbackMessage;
    NOTIFYICONDATAW record;
    FillNotifyRecord(record, request, IconHandle(icon_), Utf8ToUtf16(hint_));
    return Shell_NotifyIconW(command, &record) != 0;
  }

  const TIconImage* icon_;
  std::string hint_;
  std::function<void(ui::TrayActivation)> activated_;
  UINT id_;
  HWND window_ = nullptr;
  bool shown_ = false;  // meant to be in the notification area
  bool added_ = false;  // the shell has taken it
};

}  // namespace

std::unique_ptr<ui::NativeTrayIcon> CreateWin32TrayIcon(ui::TrayIconSpec spec) {
  auto icon = std::make_unique<TrayIcon>(std::move(spec));
  if (!icon->Add()) return nullptr;
  return icon;
}

}  // namespace win32
