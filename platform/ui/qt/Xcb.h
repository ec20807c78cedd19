// Small helpers over libxcb for the parts of the backend that speak to the X server themselves
// (the window manager's hints, our XEmbed tray icon), on Qt's own connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qtui {

// A reply of libxcb, freed with free().
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> TakeReply(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

// Qt's X connection; nullptr off X11 or before the application exists.
xcb_connection_t* X11Connection();
// The atom of that name, made when the server has none yet; XCB_ATOM_NONE when the server fails.
xcb_atom_t InternAtom(xcb_connection_t* connection, const std::string& name);

}  // namespace qtui
