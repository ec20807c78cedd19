// What the GUI layer asks of the system that draws windows and delivers events. The layer's
// components (TApplication, TForm, the controls, TTimer, TPopupMenu, TTrayIcon) hold their own
// state and drive these native objects; a backend (the desktop toolkit of the build, or the
// headless one for tests) supplies them.
//
// Every callback a backend is given is already routed through TApplication::Dispatch where it
// runs program code, so it never throws; a backend calls it straight from its event handling.
//
// The seam says what things do; how a platform records them (notify-icon records, window
// handles, show commands, message numbers) stays inside its backend. This header, UiTypes.h and
// IconImage.h compile after <windows.h>.
#pragma once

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
  // The window now stands elsewhere (the user dragged it, the window manager placed it): its outer
  // top-left corner on the screen. Runs no program code, so it is called without Dispatch.
  std::function<void(int left, int top)> moved;
};

// A top-level window. Destroying it takes it off the screen, with the native windows of its controls.
class NativeForm {
 public:
  virtual ~NativeForm() = default;
  virtual std::unique_ptr<NativeControl> CreateControl(ControlKind kind, const std::string& name,
                                                       std::function<void()> click) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The outer top-left corner on the screen and the client area's size. The window stays where the
  // user or the window manager moves it (reported through FormEvents::moved) until the next call,
  // also when it is hidden and shown again.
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

// What happened over a tray icon, as the desktop reports it.
enum class TrayActivation {
  LeftPress,
  LeftRelease,
  LeftDoubleClick,
  RightPress,
  RightRelease,
  RightDoubleClick,
  MiddlePress,
  MiddleRelease,
  MiddleDoubleClick,
  Move,
  // The host asks for the icon's menu without reporting a button (a StatusNotifierItem host's
  // context-menu request, the keyboard's menu key).
  ContextRequest
};

enum class TrayLoss { Refused, Gone };

struct TrayIconSpec {
  const TIconImage* icon = nullptr;
  std::string hint;            // empty: no tooltip
  NativeMenu* menu = nullptr;  // the icon's menu, for hosts that draw it themselves; may be nullptr
  // Already routed through Dispatch. Where the pointer was is the backend's CursorPos().
  std::function<void(TrayActivation)> activated;
  // The desktop let go of the icon and will not take it back by itself: Refused, it never really
  // took it (no tray embedded it, the host would not keep it); Gone, it had it and lost it (the
  // bus or the tray went away). Already routed through Dispatch; the backend calls it from its
  // message loop, never from inside a call on the icon, and the owner may destroy the icon in it.
  std::function<void(TrayLoss)> lost;
};

// An icon that is in the desktop's notification area.
class NativeTrayIcon {
 public:
  virtual ~NativeTrayIcon() = default;  // takes the icon away, whatever the desktop answers
  virtual void SetPicture(const TIconImage* icon, const std::string& hint) = 0;
  virtual void SetMenu(NativeMenu* menu) = 0;  // may come after creation; nullptr: none
  // Takes the icon away; false when the desktop refuses (the icon then stays, and so do its
  // activations).
  virtual bool Remove() = 0;
};

enum class AppWindowState { Hidden, Minimized, Restored };

// What the user did to the application's entry in the task list; already routed through Dispatch.
struct AppWindowEvents {
  std::function<void()> minimize;   // minimised it
  std::function<void()> restore;    // picked it, or restored it
  std::function<void()> close;      // chose close from the entry's menu
  std::function<void()> activated;  // it became the active window
};

// The application's own window, which carries its entry in the desktop's task list. Minimized:
// the entry is there and nothing is on the screen; Restored: the entry, shown as restored.
class NativeAppWindow {
 public:
  virtual ~NativeAppWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetIcon(const TIconImage* icon) = 0;
  virtual void SetState(AppWindowState state) = 0;
  virtual void BringToFront() = 0;
};

enum class MessageBoxIcon { Stop, Warning, Information };
enum class MessageBoxButtons { Ok };

// What the desktop (or, on Linux, a signal) asks of the program as a whole; already routed through
// Dispatch.
struct AppEvents {
  std::function<bool()> queryEndSession;      // may the session end? (every window is asked)
  std::function<void(bool ends)> endSession;  // the session ends (true) or the end was cancelled
  std::function<void()> closeRequest;         // the desktop or a signal asks the program to close
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the desktop. Never throws: when no desktop can be reached it remembers why, and
  // Unavailable() says so; nothing else may be asked then, except ShowMessageBox.
  virtual void Initialize(AppEvents events) = 0;
  virtual std::string Unavailable() const = 0;
  // Called once the application's components are gone; releases the desktop connection.
  virtual void Shutdown() = 0;

  // Height of a line of text in the font (ascent plus descent), and the size of a text in it.
  virtual int TextHeight(const TFont& font) = 0;
  virtual TSize TextExtent(const TFont& font, const std::string& text) = 0;

  virtual std::unique_ptr<NativeForm> CreateForm(const std::string& name, FormEvents events) = 0;
  virtual std::unique_ptr<NativeAppWindow> CreateAppWindow(AppWindowEvents events) = 0;
  // nullptr when the system refuses a timer.
  virtual std::unique_ptr<NativeTimer> CreateTimer(unsigned intervalMs, std::function<void()> tick) = 0;
  virtual std::unique_ptr<NativeMenu> CreatePopupMenu(const std::string& name) = 0;

  // Puts an icon into the notification area; nullptr when the desktop has none right now or
  // refuses the icon. Asked anew on every call: a tray host that came up since is used.
  virtual std::unique_ptr<NativeTrayIcon> CreateTrayIcon(TrayIconSpec spec) = 0;

  virtual TPoint CursorPos() = 0;

  // Modal: returns when the user has dismissed the box.
  virtual void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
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
