#include "QtShell.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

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

xcb_connection_t* display = nullptr;

}  // namespace

void RememberDisplay() {
  display = X11Connection();
}

bool DisplayGone() {
  // Only libxcb is asked: the connection object itself is Qt's and stays to the end.
  return display && xcb_connection_has_error(display) != 0;
}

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

void PrepareForm(QWidget*) {}

void FormShown(QWidget* form, TBorderStyle style, TBorderIcons icons) {
  SkipTaskList(form, true);
  SetFrame(form, style, icons);
}

}  // namespace qtui
