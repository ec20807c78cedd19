// What the GUI layer asks of the system that draws windows and delivers events. The layer's
// components (TApplication, TForm, the controls, TTimer, TPopupMenu, TTrayIcon) hold their own
// state and drive these native objects; a backend (the desktop toolkit of the build, or the
// headless one for tests) supplies them.
//
// Every callback a backend is given is already routed through TApplication::Dispatch where it
// runs program code, so it never throws; a backend calls it straight from its event handling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IconImage.h"
#include "UiTypes.h"

namespace ui {

enum class ControlKind { Label, Edit, Button };

class NativeControl {
 public:
  virtual ~NativeControl() = default;
  // Position relative to the form's client area.
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  // A label's or button's caption, an edit box's text.
  virtual void SetText(const std::string& text) = 0;
  // What the control holds now (an edit box: what the user typed).
  virtual std::string Text() const = 0;
  virtual void SetFont(const TFont& font) = 0;
};

struct FormEvents {
  // The desktop asks the window to close (window manager, task list, session).
  std::function<void()> closeRequest;
  // The window manager minimised or restored the window by itself (a frame button the window
  // manager drew anyway, its window menu): the application's minimise or restore command.
  std::function<void()> minimized;
  std::function<void()> restored;
};

// A top-level window. Destroying it takes it off the screen, with the native windows of its controls.
class NativeForm {
 public:
  virtual ~NativeForm() = default;
  virtual std::unique_ptr<NativeControl> CreateControl(ControlKind kind, const std::string& name,
                                                       std::function<void()> click) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The outer top-left corner on the screen and the client area's size.
  virtual void SetGeometry(int left, int top, int clientWidth, int clientHeight) = 0;
  virtual void SetBorder(TBorderStyle style, TBorderIcons icons) = 0;
  virtual void SetColor(TColor color) = 0;
  virtual void SetIcon(const TIconImage* icon) = 0;
  // The keyboard's tab sequence over the focusable controls.
  virtual void SetTabOrder(const std::vector<NativeControl*>& order) = 0;
  // The control that has the keyboard focus when the window becomes active.
  virtual void SetFocusControl(NativeControl* control) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetMinimized(bool minimized) = 0;
  // Makes the window the foreground window.
  virtual void BringToFront() = 0;
};

class NativeTimer {
 public:
  virtual ~NativeTimer() = default;  // stops the timer: no tick after this
};

class NativeMenuItem {
 public:
  virtual ~NativeMenuItem() = default;  // takes the item out of its menu
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

class NativeMenu {
 public:
  virtual ~NativeMenu() = default;
  // Appends an item; `click` runs when the user chooses it.
  virtual std::unique_ptr<NativeMenuItem> AddItem(const std::string& name, std::function<void()> click) = 0;
  // Opens the menu at a screen position and returns; a choice arrives later through `click`.
  virtual void Popup(int x, int y) = 0;
};

// ShowWindow's commands for the application's taskbar window.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_RESTORE = 9;

// The application's own window, which carries its entry in the desktop's task list.
class NativeAppWindow {
 public:
  virtual ~NativeAppWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetIcon(const TIconImage* icon) = 0;
  virtual void Show(int command) = 0;
  virtual void BringToFront() = 0;
};

// A window that only receives messages (the tray icon's callback window).
using WindowHandle = std::uintptr_t;
using WindowProc = std::function<void(TMessage& message)>;

constexpr unsigned NIM_ADD = 0;
constexpr unsigned NIM_MODIFY = 1;
constexpr unsigned NIM_DELETE = 2;
constexpr unsigned NIF_MESSAGE = 1;
constexpr unsigned NIF_ICON = 2;
constexpr unsigned NIF_TIP = 4;

struct NotifyIconData {
  WindowHandle window = 0;
  unsigned id = 0;
  unsigned flags = 0;
  unsigned callbackMessage = 0;
  const TIconImage* icon = nullptr;
  std::string tip;
};

enum class MessageBoxIcon { Stop, Warning, Information };
enum class MessageBoxButtons { Ok };

struct AppEvents {
  // The desktop session is ending: the application leaves its loop.
  std::function<void()> endSession;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the desktop. Never throws: when no desktop can be reached it remembers why, and
  // Unavailable() says so; nothing else may be asked then, except MessageBox.
  virtual void Initialize(AppEvents events) = 0;
  virtual std::string Unavailable() const = 0;
  // Called once the application's components are gone; releases the desktop connection.
  virtual void Shutdown() = 0;

  // Height of a line of text in the font (ascent plus descent), and the size of a text in it.
  virtual int TextHeight(const TFont& font) = 0;
  virtual TSize TextExtent(const TFont& font, const std::string& text) = 0;

  virtual std::unique_ptr<NativeForm> CreateForm(const std::string& name, FormEvents events) = 0;
  virtual std::unique_ptr<NativeAppWindow> CreateAppWindow(WindowProc proc) = 0;
  virtual WindowHandle CreateMessageWindow(WindowProc proc) = 0;
  virtual void DestroyMessageWindow(WindowHandle window) = 0;
  // nullptr when the system refuses a timer.
  virtual std::unique_ptr<NativeTimer> CreateTimer(unsigned intervalMs, std::function<void()> tick) = 0;
  virtual std::unique_ptr<NativeMenu> CreatePopupMenu(const std::string& name) = 0;

  // The notification area: add, change or delete an icon; false when the shell refuses.
  virtual bool ShellNotifyIcon(unsigned command, const NotifyIconData& data) = 0;

  virtual TPoint CursorPos() = 0;

  // Modal: returns when the user has dismissed the box.
  virtual void MessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
                          MessageBoxButtons buttons) = 0;

  // Runs the message loop until PostQuit; returns at once when PostQuit came first.
  virtual void RunLoop() = 0;
  virtual void PostQuit() = 0;
  // Runs `call` from the message loop, after what is already queued.
  virtual void Post(std::function<void()> call) = 0;
};

// The backend this build uses; defined by the backend library the program links.
Backend& PlatformBackend();

}  // namespace ui
