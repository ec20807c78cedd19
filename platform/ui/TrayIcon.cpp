/*
 * Turns what the desktop reports about a notification-area icon into numbered mouse messages, and
 * those into events and actions. Backend callbacks are queued through the application's Dispatch.
 * Activated rebuilds them as the callback message for WndProc, and MouseMessage tracks presses per
 * button before it checks RestoreOn and PopupMenuOn. While the icon exists, the component hooks
 * the application's main window to catch minimise and restore commands. SetVisible, RemoveIcon and
 * Lost keep native_, visible_, hide_ and the interception in step.
 */
#include "TrayIcon.h"

#include "Application.h"
#include "Exception.h"
#include "Form.h"
#include "Menus.h"

namespace {

// Shared by all icons and counted up from 1 in creation order; an id is never handed out twice.
unsigned nextIconId = 1;

struct MouseInfo {
  TMouseButton button;
  enum { Down, Up, Double } kind;
};

// Maps the nine button messages to a button and a kind. Anything else, WM_MOUSEMOVE included,
// returns false and leaves info untouched.
bool Decode(unsigned mouse, MouseInfo& info) {
  switch (mouse) {
    case qv::WM_LBUTTONDOWN:
      info = {mbLeft, MouseInfo::Down};
      return true;
    case qv::WM_LBUTTONUP:
      info = {mbLeft, MouseInfo::Up};
      return true;
    case qv::WM_LBUTTONDBLCLK:
      info = {mbLeft, MouseInfo::Double};
      return true;
    case qv::WM_RBUTTONDOWN:
      info = {mbRight, MouseInfo::Down};
      return true;
    case qv::WM_RBUTTONUP:
      info = {mbRight, MouseInfo::Up};
      return true;
    case qv::WM_RBUTTONDBLCLK:
      info = {mbRight, MouseInfo::Double};
      return true;
    case qv::WM_MBUTTONDOWN:
      info = {mbMiddle, MouseInfo::Down};
      return true;
    case qv::WM_MBUTTONUP:
      info = {mbMiddle, MouseInfo::Up};
      return true;
    case qv::WM_MBUTTONDBLCLK:
      info = {mbMiddle, MouseInfo::Double};
      return true;
    default:
      return false;
  }
}

}  // namespace

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner), id_(nextIconId++) {
  Application->AllocateMessageWindow(this, [this](TMessage& message) { WndProc(message); });
}

TTrayIcon::~TTrayIcon() {
  if (OnDestroy) Application->Dispatch([this] { OnDestroy(this); });
  // The interception ends before the native icon is released.
  StopInterception();
  native_.reset();
  // The menu must not call back into this icon once it is gone.
  if (popupMenu_) popupMenu_->RemoveDestructionNotice(this);
  Application->DeallocateMessageWindow(this);
}

unsigned TTrayIcon::MouseMessageOf(ui::TrayActivation activation) {
  using ui::TrayActivation;
  switch (activation) {
    case TrayActivation::LeftPress:
      return qv::WM_LBUTTONDOWN;
    case TrayActivation::LeftRelease:
      return qv::WM_LBUTTONUP;
    case TrayActivation::LeftDoubleClick:
      return qv::WM_LBUTTONDBLCLK;
    case TrayActivation::RightPress:
    // A context request becomes the right press; Activated adds the matching release.
    case TrayActivation::ContextRequest:
      return qv::WM_RBUTTONDOWN;
    case TrayActivation::RightRelease:
      return qv::WM_RBUTTONUP;
    case TrayActivation::RightDoubleClick:
      return qv::WM_RBUTTONDBLCLK;
    case TrayActivation::MiddlePress:
      return qv::WM_MBUTTONDOWN;
    case TrayActivation::MiddleRelease:
      return qv::WM_MBUTTONUP;
    case TrayActivation::MiddleDoubleClick:
      return qv::WM_MBUTTONDBLCLK;
    case TrayActivation::Move:
      return qv::WM_MOUSEMOVE;
  }
  // Reached only for a value outside the listed cases.
  return qv::WM_MOUSEMOVE;
}

void TTrayIcon::Activated(ui::TrayActivation activation) {
  // wParam carries the icon's id and lParam the mouse message, the shape WndProc reads for
  // kCallbackMessage.
  TMessage message{kCallbackMessage, id_, static_cast<std::intptr_t>(MouseMessageOf(activation)), 0};
  WndProc(message);
  if (activation == ui::TrayActivation::ContextRequest) {
    // A request for the menu is a right click as a whole: the press, then its release.
    TMessage release{kCallbackMessage, id_, static_cast<std::intptr_t>(qv::WM_RBUTTONUP), 0};
    WndProc(release);
  }
}

ui::NativeMenu* TTrayIcon::NativeMenu() const {
  return popupMenu_ ? &popupMenu_->Native() : nullptr;
}

void TTrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  // In design mode only the flag changes and the desktop is not asked.
  if (Designing()) return;
  if (visible) {
    // A second show throws instead of adding another icon; visible_ is true already.
    if (native_) throw EOutOfResources("Cannot Create System Shell Notification Icon");
    ui::TrayIconSpec spec;
    spec.icon = Application->Icon();
    spec.hint = hint_;
    spec.menu = NativeMenu();
    // Desktop callbacks are queued, so they run later on dispatch rather than inside the backend's
    // call.
    spec.activated = [this](ui::TrayActivation activation) {
      Application->Dispatch([this, activation] { Activated(activation); });
    };
    spec.lost = [this](ui::TrayLoss loss) { Application->Dispatch([this, loss] { Lost(loss); }); };
    native_ = ui::PlatformBackend().CreateTrayIcon(std::move(spec));
    if (!native_) throw EOutOfResources("Cannot Create System Shell Notification Icon");
    hide_ = true;
    StartInterception();
  } else {
    // Hiding when there is no icon throws too, with visible_ already false.
    if (!native_ || !native_->Remove()) throw EOutOfResources("Cannot Remove System Shell Notification Icon");
    native_.reset();
    hide_ = false;
    StopInterception();
  }
}

void TTrayIcon::SetHint(std::string hint) {
  hint_ = std::move(hint);
  // The picture is sent again along with the hint. Without an icon, the hint is used when
  // SetVisible creates one.
  if (native_) native_->SetPicture(Application->Icon(), hint_);
}

void TTrayIcon::SetPopupMenu(TPopupMenu* menu) {
  // Setting the same menu again does nothing, so its notice is not registered twice.
  if (menu == popupMenu_) return;
  if (popupMenu_) popupMenu_->RemoveDestructionNotice(this);
  popupMenu_ = menu;
  if (popupMenu_)
    popupMenu_->NotifyDestruction(this, [this] {
      // The menu goes first at shutdown (it was created later): the icon lets go of it.
      popupMenu_ = nullptr;
      if (native_) native_->SetMenu(nullptr);
    });
  // A shown icon gets the new native menu, or none if menu is null. Native() may create that menu
  // at this point.
  if (native_) native_->SetMenu(NativeMenu());
}

// Unlike hiding through SetVisible, this does not depend on the desktop's answer and never throws.
void TTrayIcon::RemoveIcon() {
  StopInterception();
  native_.reset();
  visible_ = false;
  hide_ = false;
}

void TTrayIcon::Lost(ui::TrayLoss loss) {
  if (!native_) return;
  // Left like this the program would be out of sight with nothing to bring it back: the icon is
  // given up and the window comes back, as when the desktop refuses the icon outright.
  StopInterception();
  native_.reset();
  visible_ = false;
  hide_ = false;
  if (loss == ui::TrayLoss::Refused)
    Application->ShowException(EOutOfResources("Cannot Create System Shell Notification Icon"));
  // The main form, if there is one, is shown again.
  if (TForm* main = Application->MainForm()) main->SetVisible(true);
}

void TTrayIcon::Loaded() {
  TComponent::Loaded();
  // OnCreate is queued after the base class finishes loading.
  if (OnCreate) Application->Dispatch([this] { OnCreate(this); });
}

void TTrayIcon::ShowMenu() {
  const TPoint cursor = ui::PlatformBackend().CursorPos();
  TForm* active = Application->ActiveForm();
  // Only a form that already has a native handle is brought forward.
  if (active && active->HandleAllocated()) active->BringToFront();
  if (popupMenu_) popupMenu_->Popup(cursor.x, cursor.y);
}

void TTrayIcon::Restore() {
  Application->Restore();
  if (ui::NativeAppWindow* window = Application->AppWindow()) {
    window->SetState(ui::AppWindowState::Restored);
    window->BringToFront();
  }
  qv::Raise(OnRestore, this);
}

void TTrayIcon::Minimize() {
  Application->Minimize();
  if (ui::NativeAppWindow* window = Application->AppWindow()) window->SetState(ui::AppWindowState::Hidden);
  qv::Raise(OnMinimize, this);
}

void TTrayIcon::WndProc(TMessage& message) {
  switch (message.msg) {
    case kCallbackMessage:
      MouseMessage(static_cast<unsigned>(message.lParam));
      break;
    case qv::WM_QUERYENDSESSION:
      // Never objects to the session ending.
      message.result = 1;
      break;
    case qv::WM_ENDSESSION:
      // The session ends: the icon goes, whatever the desktop answers.
      if (message.wParam) RemoveIcon();
      break;
    default:
      break;
  }
}

// Only imClick uses clicked. The other gestures look only at the message, so imMouseUp matches any
// release, even one without a press.
bool TTrayIcon::Matches(TTrayIconMessage gesture, unsigned mouse, bool clicked) const {
  switch (gesture) {
    case imClick:
      return clicked;
    case imDoubleClick:
      return mouse == qv::WM_LBUTTONDBLCLK || mouse == qv::WM_RBUTTONDBLCLK || mouse == qv::WM_MBUTTONDBLCLK;
    case imMouseDown:
      return mouse == qv::WM_LBUTTONDOWN || mouse == qv::WM_RBUTTONDOWN || mouse == qv::WM_MBUTTONDOWN;
    case imMouseUp:
      return mouse == qv::WM_LBUTTONUP || mouse == qv::WM_RBUTTONUP || mouse == qv::WM_MBUTTONUP;
    case imLeftClickUp:
      return mouse == qv::WM_LBUTTONUP;
    case imLeftDoubleClick:
      return mouse == qv::WM_LBUTTONDBLCLK;
    case imRightClickUp:
      return mouse == qv::WM_RBUTTONUP;
    case imRightDoubleClick:
      return mouse == qv::WM_RBUTTONDBLCLK;
    case imNone:
      return false;
  }
  return false;
}

void TTrayIcon::MouseMessage(unsigned mouse) {
  const TPoint cursor = ui::PlatformBackend().CursorPos();
  bool clicked = false;
  MouseInfo info{};
  if (mouse == qv::WM_MOUSEMOVE) {
    if (OnMouseMove) OnMouseMove(this, mbLeft, cursor.x, cursor.y);
  } else if (Decode(mouse, info)) {
    // One bit per button from the enum: mbLeft 1, mbRight 2, mbMiddle 4.
    const unsigned bit = 1u << info.button;
    if (info.kind != MouseInfo::Up) {
      // A double-click stands for the second press.
      pressed_ |= bit;
      if (OnMouseDown) OnMouseDown(this, info.button, cursor.x, cursor.y);
    } else {
      // Example: WM_LBUTTONDOWN sets bit 1. WM_LBUTTONUP finds it, so clicked is true and the bit
      // clears. A second WM_LBUTTONUP then gives clicked false.
      clicked = (pressed_ & bit) != 0;
      pressed_ &= ~bit;
      if (OnMouseUp) OnMouseUp(this, info.button, cursor.x, cursor.y);
      if (clicked) qv::Raise(OnClick, this);
    }
  } else {
    // Unknown messages return before the gesture checks.
    return;
  }
  // One message can trigger both actions, restore first. With the defaults, a double-click
  // restores and no gesture opens the menu.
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
  if (message.msg == qv::WM_SYSCOMMAND) {
    // The low four bits of a system command are masked off. For example, 61473 & 0xFFF0 gives
    // 61472, which is SC_MINIMIZE.
    const std::uintptr_t command = message.wParam & 0xFFF0;
    if (command == qv::SC_MINIMIZE) Minimize();
    if (command == qv::SC_RESTORE) Restore();
  }
  return false;  // the application always handles the message too
}
