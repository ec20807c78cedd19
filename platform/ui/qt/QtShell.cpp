#include "QtShell.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>

#include <QWindowStateChangeEvent>
#include <cstdlib>
#include <cstring>

#include "QtConvert.h"
#include "TaskbarWindowState.h"

namespace qtui {

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

void SkipTaskList(QWidget* window, bool skip) {
  xcb_connection_t* connection = X11Connection();
  if (!connection || !window) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (!screen) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = Atom(connection, "_NET_WM_STATE");
  event.data.data32[0] = skip ? 1 : 0;  // add or remove
  event.data.data32[1] = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  event.data.data32[2] = Atom(connection, "_NET_WM_STATE_SKIP_PAGER");
  event.data.data32[3] = 1;  // from an application
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

void SetFrame(QWidget* window, TBorderStyle style, TBorderIcons icons) {
  xcb_connection_t* connection = X11Connection();
  if (!connection || !window) return;
  // The Motif hints as window managers read them: flags, functions, decorations, input mode, status.
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  constexpr std::uint32_t kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                          kFuncClose = 32;
  constexpr std::uint32_t kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16,
                          kDecorMinimize = 32, kDecorMaximize = 64;
  std::uint32_t functions = 0, decorations = 0;
  if (style != bsNone) {
    functions |= kFuncMove;
    decorations |= kDecorBorder | kDecorTitle;
    const bool sizeable = style == bsSizeable || style == bsSizeToolWin;
    if (sizeable) {
      functions |= kFuncResize;
      decorations |= kDecorResize;
    }
    if (icons & biSystemMenu) {
      functions |= kFuncClose;
      decorations |= kDecorMenu;
      if (icons & biMinimize) {
        functions |= kFuncMinimize;
        decorations |= kDecorMinimize;
      }
      if ((icons & biMaximize) && sizeable) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
      }
    }
  }
  const std::uint32_t hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
  const xcb_atom_t atom = Atom(connection, "_MOTIF_WM_HINTS");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom,
                      atom, 32, 5, hints);
  xcb_flush(connection);
}

// The application's taskbar window: a one-pixel frameless top-level that is only ever shown
// minimised (its entry in the task list, nothing on the screen) unless the program restores it.
// What the window manager does to it comes back as the application's system commands.
//
// On Wayland no window can leave the task list, so the main window carries its own entry there,
// and a compositor has no "minimised" to show or report: the taskbar window is not mapped at all
// and only keeps the state the program asked for.
class AppWidget final : public QWidget {
 public:
  explicit AppWidget(ui::WindowProc proc)
      : proc_(std::move(proc)), mapped_(QGuiApplication::platformName() != QLatin1String("wayland")) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(1, 1);
    move(0, 0);
  }

  void Show(int command) {
    switch (command) {
      case ui::SW_HIDE:
        state_.Ask(TaskbarWindowState::Asked::Hidden);
        if (mapped_) hide();
        break;
      case ui::SW_RESTORE:
      case ui::SW_SHOWNORMAL:
        state_.Ask(TaskbarWindowState::Asked::Restored);
        if (!mapped_) break;
        Apply(windowState() & ~Qt::WindowMinimized);
        show();
        break;
      default:
        state_.Ask(TaskbarWindowState::Asked::Minimized);
        if (!mapped_) break;
        if (!isVisible()) {
          showMinimized();
        } else if (!(windowState() & Qt::WindowMinimized)) {
          Apply(windowState() | Qt::WindowMinimized);
        }
        break;
    }
  }

  void Front() {
    if (!mapped_) return;
    raise();
    activateWindow();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_ || !isVisible()) return;
    switch (state_.Changed(windowState() & Qt::WindowMinimized)) {
      case TaskbarWindowState::Report::UserMinimized:
        Send(WM_SYSCOMMAND, SC_MINIMIZE);
        break;
      case TaskbarWindowState::Report::UserRestored:
        // The user picked the entry: the application restores; the entry itself stays minimised
        // unless the program restored it meanwhile.
        Send(WM_SYSCOMMAND, SC_RESTORE);
        if (state_.Current() == TaskbarWindowState::Asked::Minimized && isVisible())
          Apply(windowState() | Qt::WindowMinimized);
        Send(WM_ACTIVATE, 1);
        break;
      case TaskbarWindowState::Report::None:
        break;
    }
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Send(WM_SYSCOMMAND, SC_CLOSE);
  }

 private:
  // A state the program sets: its own change event is no report of the user's.
  void Apply(Qt::WindowStates states) {
    applying_ = true;
    setWindowState(states);
    applying_ = false;
  }

  void Send(unsigned msg, std::uintptr_t wParam) {
    TMessage message{msg, wParam, 0, 0};
    if (proc_) proc_(message);
  }

  ui::WindowProc proc_;
  const bool mapped_;
  TaskbarWindowState state_;
  bool applying_ = false;
};

namespace {

class AppWindow final : public ui::NativeAppWindow {
 public:
  explicit AppWindow(ui::WindowProc proc) : widget_(std::make_unique<AppWidget>(std::move(proc))) {}
  ~AppWindow() override { widget_->hide(); }
  void SetTitle(const std::string& title) override { widget_->setWindowTitle(ToQString(title)); }
  void SetIcon(const TIconImage* icon) override {
    const QIcon qicon = ToQIcon(icon);
    widget_->setWindowIcon(qicon);
    QApplication::setWindowIcon(qicon);
  }
  void Show(int command) override { widget_->Show(command); }
  void BringToFront() override { widget_->Front(); }

 private:
  std::unique_ptr<AppWidget> widget_;
};

unsigned MouseMessage(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONDOWN;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONDOWN;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    default:
      return 0;
  }
}

}  // namespace

QtShell& Shell() {
  static QtShell shell;
  return shell;
}

void QtShell::PrepareForm(QWidget*) {}

void QtShell::FormShown(QWidget* form, TBorderStyle style, TBorderIcons icons) {
  SkipTaskList(form, true);
  SetFrame(form, style, icons);
}

std::unique_ptr<ui::NativeAppWindow> QtShell::CreateAppWindow(ui::WindowProc proc) {
  return std::make_unique<AppWindow>(std::move(proc));
}

ui::WindowHandle QtShell::CreateMessageWindow(ui::WindowProc proc) {
  const ui::WindowHandle window = nextWindow_++;
  windows_[window] = std::move(proc);
  return window;
}

void QtShell::DestroyMessageWindow(ui::WindowHandle window) {
  std::erase_if(items_, [window](const auto& entry) { return entry.first.first == window; });
  for (auto it = icons_.begin(); it != icons_.end();) {
    if (it->first.first == window)
      it = icons_.erase(it);
    else
      ++it;
  }
  windows_.erase(window);
}

void QtShell::Deliver(ui::WindowHandle window, TMessage message) {
  const auto it = windows_.find(window);
  if (it == windows_.end()) return;
  const ui::WindowProc proc = it->second;
  proc(message);
}

bool QtShell::NotifyIcon(unsigned command, const ui::NotifyIconData& data) {
  const auto key = std::make_pair(data.window, data.id);
  const auto it = icons_.find(key);
  switch (command) {
    case ui::NIM_ADD: {
      if (it != icons_.end() || items_.count(key)) return false;
      if (StatusNotifierItem::HostPresent()) {
        const ui::WindowHandle window = data.window;
        const unsigned id = data.id;
        const unsigned callback = data.callbackMessage;
        auto item = std::make_unique<StatusNotifierItem>(
            [this, window, id, callback](StatusNotifierItem::Gesture gesture, QPoint) {
              const unsigned mouse = gesture == StatusNotifierItem::Gesture::Activate ? WM_LBUTTONDOWN
                                     : gesture == StatusNotifierItem::Gesture::SecondaryActivate ? WM_MBUTTONDOWN
                                                                                                 : WM_RBUTTONDOWN;
              Deliver(window, TMessage{callback, id, static_cast<std::intptr_t>(mouse), 0});
            });
        if (!item->Start(ToQIcon(data.icon).pixmap(32).toImage(), ToQString(data.tip), nullptr)) return false;
        items_[key] = std::move(item);
        return true;
      }
      if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
      auto icon = std::make_unique<QSystemTrayIcon>(ToQIcon(data.icon));
      if (data.flags & ui::NIF_TIP) icon->setToolTip(ToQString(data.tip));
      const ui::WindowHandle window = data.window;
      const unsigned id = data.id;
      const unsigned callback = data.callbackMessage;
      QObject::connect(icon.get(), &QSystemTrayIcon::activated, icon.get(),
                       [this, window, id, callback](QSystemTrayIcon::ActivationReason reason) {
                         const unsigned mouse = MouseMessage(reason);
                         if (mouse)
                           Deliver(window, TMessage{callback, id, static_cast<std::intptr_t>(mouse), 0});
                       });
      icon->show();
      icons_[key] = std::move(icon);
      return true;
    }
    case ui::NIM_MODIFY:
      if (it == icons_.end()) return false;
      if (data.flags & ui::NIF_ICON) it->second->setIcon(ToQIcon(data.icon));
      it->second->setToolTip((data.flags & ui::NIF_TIP) ? ToQString(data.tip) : QString());
      return true;
    case ui::NIM_DELETE:
      if (items_.erase(key)) return true;
      if (it == icons_.end()) return false;
      it->second->hide();
      icons_.erase(it);
      return true;
    default:
      return false;
  }
}

void QtShell::Clear() {
  items_.clear();
  icons_.clear();
  windows_.clear();
}

}  // namespace qtui
