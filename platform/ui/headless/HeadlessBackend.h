// A backend that shows nothing: it records what would be on the screen, and every native
// operation in order in its log, and lets a test deliver what a user or the desktop would
// (clicks, typing, ticks, close requests, presses on the tray icon, what the user does to the
// task-list entry, the end of the session). Records outlive the native objects they describe, so
// a test can look at a window after it was destroyed.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"

namespace headless {

struct ControlRecord {
  std::string name;
  ui::ControlKind kind = ui::ControlKind::Label;
  int left = 0, top = 0, width = 0, height = 0;
  std::string text;
  TFont font;
  bool alive = true;
  std::function<void()> click;
};

struct FormRecord {
  std::string name;
  std::string caption;
  int left = 0, top = 0, clientWidth = 0, clientHeight = 0;
  TBorderStyle borderStyle = bsSizeable;
  TBorderIcons borderIcons = 0;
  TColor color = 0;
  const TIconImage* icon = nullptr;
  bool visible = false;
  bool everShown = false;
  bool minimized = false;
  std::vector<std::string> tabOrder;  // control names
  std::string focus;                  // the control with the focus once the window is active
  bool alive = true;
  std::function<void()> closeRequest;
  std::function<void(int, int)> moved;
  std::vector<std::unique_ptr<ControlRecord>> controls;

  ControlRecord* Control(const std::string& controlName) const;
};

struct TimerRecord {
  unsigned interval = 0;
  bool alive = true;
  std::function<void()> tick;
};

struct MenuItemRecord {
  std::string name;
  std::string caption;
  bool enabled = true;
  bool alive = true;
  std::function<void()> click;
};

struct MenuRecord {
  std::string name;
  bool alive = true;
  std::vector<std::unique_ptr<MenuItemRecord>> items;
  struct Popup {
    TPoint at;
    std::vector<std::pair<std::string, bool>> items;  // captions and enabled, as shown
  };
  std::vector<Popup> popups;
};

struct BoxRecord {
  std::string caption;
  std::string text;
  ui::MessageBoxIcon icon = ui::MessageBoxIcon::Stop;
  ui::MessageBoxButtons buttons = ui::MessageBoxButtons::Ok;
};

struct TrayRecord {
  const TIconImage* icon = nullptr;
  std::string hint;
  MenuRecord* menu = nullptr;  // the menu the icon was given, for hosts that draw it
  bool present = true;         // in the notification area
  std::function<void(ui::TrayActivation)> activated;
  std::function<void(ui::TrayLoss)> lost;
};

struct AppWindowRecord {
  using State = ui::AppWindowState;
  std::string title;
  const TIconImage* icon = nullptr;
  State state = State::Hidden;
  bool alive = true;
  ui::AppWindowEvents events;
};

class HeadlessBackend final : public ui::Backend {
 public:
  // --- what a test sets up ---
  // Forgets every record and setting.
  void Reset();
  // Non-empty: no desktop can be reached, for this reason.
  std::string unavailableReason;
  bool refuseTimers = false;
  // The desktop refuses to add an icon (no notification area) or to take one away.
  bool refuseTrayAdd = false;
  bool refuseTrayRemove = false;
  TPoint cursor{100, 200};
  // Text metrics; the defaults give the proportions of the classic 8-point sans font: a text
  // height of 13 for a character height of 11.
  std::function<int(const TFont&)> textHeight;
  std::function<TSize(const TFont&, const std::string&)> textExtent;
  // Runs while the desktop is asked to add ("add") or take away ("remove") an icon, before it
  // answers.
  std::function<void(const std::string& operation)> duringTray;
  // Runs while a message box is open (the box has been recorded already).
  std::function<void(const BoxRecord&)> whileBoxOpen;
  // Steps RunLoop takes one at a time, running what was posted before each; the loop ends after
  // the last step (and one more round of what was posted) or at the quit message.
  std::vector<std::function<void()>> loopScript;

  // --- what the test reads ---
  std::vector<std::string> log;  // what happened to native objects, in order
  // The index of the first log line equal to `line` at or after `from`; -1 when there is none.
  int LogIndex(const std::string& line, int from = 0) const;
  int LogCount(const std::string& line) const;
  std::vector<BoxRecord> boxes;
  std::vector<std::unique_ptr<FormRecord>> forms;
  std::vector<std::unique_ptr<TimerRecord>> timers;
  std::vector<std::unique_ptr<MenuRecord>> menus;
  std::vector<std::unique_ptr<TrayRecord>> trayIcons;  // every icon ever added
  // The icons in the notification area now, oldest first.
  std::vector<TrayRecord*> TraysPresent() const;
  std::unique_ptr<AppWindowRecord> appWindow;
  std::string foreground;  // "app" for the taskbar window, else a form's name
  bool initialized = false;
  bool quitPosted = false;
  int boxesOpen = 0;

  FormRecord* Form(const std::string& name) const;  // the newest of that name
  MenuRecord* Menu(const std::string& name) const;  // the newest of that name
  std::vector<TimerRecord*> RunningTimers() const;

  // --- what the test delivers ---
  // One tick of every running timer, in the order they were started.
  void Tick();
  void Click(const std::string& form, const std::string& control);
  void Type(const std::string& form, const std::string& control, const std::string& text);
  // Enter in the active window: presses the focused control when it is a button.
  void PressEnter(const std::string& form);
  void CloseRequest(const std::string& form);
  // The user drags the window so that its outer top-left corner stands at left, top.
  void MoveByUser(const std::string& form, int left, int top);
  void ChooseMenuItem(const std::string& menu, const std::string& item);
  // The desktop reports something over the newest icon in the notification area.
  void TrayActivate(ui::TrayActivation activation);
  // The desktop drops the newest icon in the notification area for good.
  void TrayLose(ui::TrayLoss loss);
  // What the user does to the application's task-list entry.
  void MinimizeEntry();
  void RestoreEntry();
  void CloseEntry();
  void ActivateEntry();
  // The end of the session: the application is asked, then told whether the session ends (it
  // ends when the application consented). Gives the application's answer.
  bool EndSession();
  // The desktop, or a signal, asks the program to close.
  void RequestClose();
  // Runs what was posted so far; what that posts waits for the next call.
  void ProcessPosted();

  // --- ui::Backend ---
  void Initialize(ui::AppEvents events) override;
  std::string Unavailable() const override { return unavailableReason; }
  void Shutdown() override;
  int TextHeight(const TFont& font) override;
  TSize TextExtent(const TFont& font, const std::string& text) override;
  std::unique_ptr<ui::NativeForm> CreateForm(const std::string& name, ui::FormEvents events) override;
  std::unique_ptr<ui::NativeAppWindow> CreateAppWindow(ui::AppWindowEvents events) override;
  std::unique_ptr<ui::NativeTimer> CreateTimer(unsigned intervalMs, std::function<void()> tick) override;
  std::unique_ptr<ui::NativeMenu> CreatePopupMenu(const std::string& name) override;
  std::unique_ptr<ui::NativeTrayIcon> CreateTrayIcon(ui::TrayIconSpec spec) override;
  TPoint CursorPos() override { return cursor; }
  void ShowMessageBox(const std::string& caption, const std::string& text, ui::MessageBoxIcon icon,
                      ui::MessageBoxButtons buttons) override;
  void RunLoop() override;
  void PostQuit() override;
  void Post(std::function<void()> call) override;

 private:
  ui::AppEvents events_;
  std::deque<std::function<void()>> posted_;
};

// The one instance, which is the build's PlatformBackend().
HeadlessBackend& Backend();

}  // namespace headless
