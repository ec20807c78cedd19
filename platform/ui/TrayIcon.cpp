#include "TrayIcon.h"

#include "Application.h"
#include "Exception.h"
#include "Form.h"
#include "Menus.h"

namespace {

unsigned nextIconId = 1;

struct MouseInfo {
  TMouseButton button;
  enum { Down, Up, Double } kind;
};

bool Decode(unsigned mouse, MouseInfo& info) {
  switch (mouse) {
    case WM_LBUTTONDOWN:
      info = {mbLeft, MouseInfo::Down};
      return true;
    case WM_LBUTTONUP:
      info = {mbLeft, MouseInfo::Up};
      return true;
    case WM_LBUTTONDBLCLK:
      info = {mbLeft, MouseInfo::Double};
      return true;
    case WM_RBUTTONDOWN:
      info = {mbRight, MouseInfo::Down};
      return true;
    case WM_RBUTTONUP:
      info = {mbRight, MouseInfo::Up};
      return true;
    case WM_RBUTTONDBLCLK:
      info = {mbRight, MouseInfo::Double};
      return true;
    case WM_MBUTTONDOWN:
      info = {mbMiddle, MouseInfo::Down};
      return true;
    case WM_MBUTTONUP:
      info = {mbMiddle, MouseInfo::Up};
      return true;
    case WM_MBUTTONDBLCLK:
      info = {mbMiddle, MouseInfo::Double};
      return true;
    default:
      return false;
  }
}

}  // namespace

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner), id_(nextIconId++) {
  window_ = Application->AllocateMessageWindow([this](TMessage& message) { WndProc(message); });
}

TTrayIcon::~TTrayIcon() {
  if (OnDestroy) Application->Dispatch([this] { OnDestroy(this); });
  StopInterception();
  (void)ui::PlatformBackend().ShellNotifyIcon(ui::NIM_DELETE, IconData());
  Application->DeallocateMessageWindow(window_);
}

ui::NotifyIconData TTrayIcon::IconData() const {
  ui::NotifyIconData data;
  data.window = window_;
  data.id = id_;
  data.flags = ui::NIF_MESSAGE | ui::NIF_ICON | (hint_.empty() ? 0u : ui::NIF_TIP);
  data.callbackMessage = kCallbackMessage;
  data.icon = Application->Icon();
  data.tip = hint_;
  return data;
}

void TTrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  if (Designing()) return;
  if (visible) {
    if (!ui::PlatformBackend().ShellNotifyIcon(ui::NIM_ADD, IconData()))
      throw EOutOfResources("Cannot Create System Shell Notification Icon");
    hide_ = true;
    StartInterception();
  } else {
    if (!ui::PlatformBackend().ShellNotifyIcon(ui::NIM_DELETE, IconData()))
      throw EOutOfResources("Cannot Remove System Shell Notification Icon");
    hide_ = false;
    StopInterception();
  }
}

void TTrayIcon::Loaded() {
  TComponent::Loaded();
  if (OnCreate) Application->Dispatch([this] { OnCreate(this); });
}

void TTrayIcon::ShowMenu() {
  const TPoint cursor = ui::PlatformBackend().CursorPos();
  TForm* active = Application->ActiveForm();
  if (active && active->HandleAllocated()) active->BringToFront();
  if (popupMenu_) popupMenu_->Popup(cursor.x, cursor.y);
}

void TTrayIcon::Restore() {
  Application->Restore();
  if (ui::NativeAppWindow* window = Application->AppWindow()) {
    window->Show(ui::SW_RESTORE);
    window->BringToFront();
  }
  Raise(OnRestore, this);
}

void TTrayIcon::Minimize() {
  Application->Minimize();
  if (ui::NativeAppWindow* window = Application->AppWindow()) window->Show(ui::SW_HIDE);
  Raise(OnMinimize, this);
}

void TTrayIcon::WndProc(TMessage& message) {
  switch (message.msg) {
    case kCallbackMessage:
      MouseMessage(static_cast<unsigned>(message.lParam));
      break;
    case WM_QUERYENDSESSION:
      message.result = 1;
      break;
    case WM_ENDSESSION:
      if (message.wParam) {
        // The session ends: the icon goes, whatever the shell answers.
        StopInterception();
        (void)ui::PlatformBackend().ShellNotifyIcon(ui::NIM_DELETE, IconData());
        visible_ = false;
        hide_ = false;
      }
      break;
    default:
      break;
  }
}

bool TTrayIcon::Matches(TTrayIconMessage gesture, unsigned mouse, bool clicked) const {
  switch (gesture) {
    case imClick:
      return clicked;
    case imDoubleClick:
      return mouse == WM_LBUTTONDBLCLK || mouse == WM_RBUTTONDBLCLK || mouse == WM_MBUTTONDBLCLK;
    case imMouseDown:
      return mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN;
    case imMouseUp:
      return mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP || mouse == WM_MBUTTONUP;
    case imLeftClickUp:
      return mouse == WM_LBUTTONUP;
    case imLeftDoubleClick:
      return mouse == WM_LBUTTONDBLCLK;
    case imRightClickUp:
      return mouse == WM_RBUTTONUP;
    case imRightDoubleClick:
      return mouse == WM_RBUTTONDBLCLK;
    case imNone:
      return false;
  }
  return false;
}

void TTrayIcon::MouseMessage(unsigned mouse) {
  const TPoint cursor = ui::PlatformBackend().CursorPos();
  bool clicked = false;
  MouseInfo info{};
  if (mouse == WM_MOUSEMOVE) {
    if (OnMouseMove) OnMouseMove(this, mbLeft, cursor.x, cursor.y);
  } else if (Decode(mouse, info)) {
    const unsigned bit = 1u << info.button;
    if (info.kind != MouseInfo::Up) {
      // A double-click stands for the second press.
      pressed_ |= bit;
      if (OnMouseDown) OnMouseDown(this, info.button, cursor.x, cursor.y);
    } else {
      clicked = (pressed_ & bit) != 0;
      pressed_ &= ~bit;
      if (OnMouseUp) OnMouseUp(this, info.button, cursor.x, cursor.y);
      if (clicked) Raise(OnClick, this);
    }
  } else {
    return;
  }
  if (Matches(restoreOn_, mouse, clicked)) Restore();
  if (Matches(popupMenuOn_, mouse, clicked)) ShowMenu();
}

void TTrayIcon::StartInterception() {
  if (intercepting_) return;
  intercepting_ = true;
  Application->HookMainWindow(this, [this](TMessage& message) { return AppHook(message); });
}

void TTrayIcon::StopInterception() {
  if (!intercepting_) return;
  intercepting_ = false;
  Application->UnhookMainWindow(this);
}

bool TTrayIcon::AppHook(TMessage& message) {
  if (message.msg == WM_SYSCOMMAND) {
    const std::uintptr_t command = message.wParam & 0xFFF0;
    if (command == SC_MINIMIZE) Minimize();
    if (command == SC_RESTORE) Restore();
  }
  return false;  // the application always handles the message too
}
