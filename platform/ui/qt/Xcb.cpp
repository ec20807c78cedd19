/*
 * Finds Qt's X connection through its native interface and interns atoms on it.
 */
#include "Xcb.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#include <cstdint>

namespace qtui {

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const std::string& name) {
  // Waits on one server round trip; the request carries the name's length in 16 bits.
  auto reply = TakeReply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace qtui
