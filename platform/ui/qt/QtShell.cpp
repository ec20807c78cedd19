#include "QtShell.h"

#include <wayland-client.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QObject>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Xcb.h"

namespace qtui {

namespace {

xcb_connection_t* display = nullptr;
bool onWayland = false;
bool onXwayland = false;
std::atomic<bool> compositorGone{false};
QtMessageHandler qtMessages = nullptr;

// Xwayland announces itself with an extension of that name (since version 23) and names its
// outputs "XWAYLAND0", "XWAYLAND1", ... (Qt's screens carry the output names).
bool IsXwayland(xcb_connection_t* connection) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
  static const char name[] = "XWAYLAND";
  const xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, sizeof name - 1, name);
  const auto reply = TakeReply(xcb_query_extension_reply(connection, cookie, nullptr));
  return reply && reply->present;
}

// Whether the compositor draws title bars itself when asked (it offers the xdg decoration
// manager: KWin, sway), asked on a connection of our own. Where it does not (GNOME, weston), Qt
// draws its own.
bool CompositorDecorates() {
  wl_display* connection = wl_display_connect(nullptr);
  if (!connection) return false;
  bool decorates = false;
  wl_registry* registry = wl_display_get_registry(connection);
  static const wl_registry_listener listener = {
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry_add_listener(registry, &listener, &decorates);
  wl_display_roundtrip(connection);
  wl_registry_destroy(registry);
  wl_display_disconnect(connection);
  return decorates;
}

bool qtDecorates = false;  // on Wayland: Qt draws the title bars

// Qt's Wayland client says this, and then ends the process with _exit(1), when the compositor
// has gone (a logout, a crash). Before that the program ends as on X11: its shutdown runs from
// the exit handlers and the status is 0.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qtMessages) qtMessages(type, context, message);
  if (!onWayland || !message.startsWith(QLatin1String("The Wayland connection "))) return;
  const bool again = compositorGone.exchange(true);
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    // Another thread of Qt's found it first: the GUI thread ends the process, this one waits.
    if (!again) {
      auto quit = [] { std::exit(0); };
      QMetaObject::invokeMethod(QCoreApplication::instance(), quit, Qt::QueuedConnection);
    }
    for (;;) QThread::sleep(1);
  }
  static bool exiting = false;
  if (exiting) {
    // Found again while the shutdown runs: what is done stays done, the status is still 0.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  exiting = true;
  std::exit(0);
}

// Qt's own title bar on Wayland draws every button; a form that leaves some out goes without it
// and is moved by a press on its background instead. A compositor's own title bar is left alone.
class PlainFrame final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* form = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::Show:
        // Sent before the window is mapped: the frame is settled with the first surface.
        if (QWindow* window = form->windowHandle(); window && NeedsPlainFrame(form->windowFlags()))
          window->setFlags(form->windowFlags() | Qt::FramelessWindowHint);
        break;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && form->windowHandle() &&
            (form->windowHandle()->flags() & Qt::FramelessWindowHint) &&
            !(form->windowFlags() & Qt::FramelessWindowHint))
          form->windowHandle()->startSystemMove();
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void RememberDisplay() {
  display = X11Connection();
  onWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  onXwayland = display && IsXwayland(display);
  if (onWayland && !qtMessages) qtMessages = qInstallMessageHandler(&OnQtMessage);
  qtDecorates = onWayland && !CompositorDecorates();
}

bool DisplayGone() {
  // Only libxcb is asked: the connection object itself is Qt's and stays to the end.
  return compositorGone || (display && xcb_connection_has_error(display) != 0);
}

bool PopupsNeedAParent() {
  return onWayland || onXwayland;
}

QWidget* PopupParent() {
  return QApplication::activeWindow();
}

bool NeedsPlainFrame(Qt::WindowFlags flags) {
  if (flags & Qt::FramelessWindowHint) return false;
  const Qt::WindowFlags all =
      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  return (flags & all) != all;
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
  const xcb_atom_t atom = InternAtom(connection, "_MOTIF_WM_HINTS");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom,
                      atom, 32, 5, hints);
  xcb_flush(connection);
}

void PrepareForm(QWidget* form) {
  if (qtDecorates) form->installEventFilter(new PlainFrame(form));
}

void FormShown(QWidget* form, TBorderStyle style, TBorderIcons icons) {
  SetFrame(form, style, icons);
}

}  // namespace qtui
