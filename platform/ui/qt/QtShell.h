// The desktop around the forms: the application's taskbar window, message windows, the
// notification area (QSystemTrayIcon: XEmbed tray or StatusNotifierItem) and the task list.
#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

#include "Backend.h"
#include "StatusNotifierItem.h"

namespace qtui {

class AppWidget;

class QtShell {
 public:
  // Forms do not take an entry of their own in the task list: the taskbar window carries the
  // application's one.
  void PrepareForm(QWidget* form);
  // Also restates the frame: a title bar and a border, with exactly the buttons the form allows.
  void FormShown(QWidget* form, TBorderStyle style, TBorderIcons icons);

  std::unique_ptr<ui::NativeAppWindow> CreateAppWindow(ui::WindowProc proc);
  ui::WindowHandle CreateMessageWindow(ui::WindowProc proc);
  void DestroyMessageWindow(ui::WindowHandle window);
  bool NotifyIcon(unsigned command, const ui::NotifyIconData& data);

  // Drops every icon and message window (the desktop connection is about to go).
  void Clear();

 private:
  void Deliver(ui::WindowHandle window, TMessage message);

  std::map<ui::WindowHandle, ui::WindowProc> windows_;
  std::map<std::pair<ui::WindowHandle, unsigned>, std::unique_ptr<QSystemTrayIcon>> icons_;
  std::map<std::pair<ui::WindowHandle, unsigned>, std::unique_ptr<StatusNotifierItem>> items_;
  ui::WindowHandle nextWindow_ = 0x1000;
};

QtShell& Shell();

// Sets or clears _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on a mapped window.
void SkipTaskList(QWidget* window, bool skip);
// Sets the window manager's frame (Motif hints) for a border style and its title-bar buttons.
void SetFrame(QWidget* window, TBorderStyle style, TBorderIcons icons);

}  // namespace qtui
