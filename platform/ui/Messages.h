// The numbered messages the layer's window procedures work on (the application's taskbar window,
// a tray icon's callback, the end of the session). The numbers are the desktop's classic ones; the
// layer turns what a backend reports into them. <windows.h> defines the same names as macros, so
// no backend includes this header: only the layer's own components do.
#pragma once

#include <cstdint>

// A numbered message as a window procedure of the layer sees it.
struct TMessage {
  unsigned msg = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::intptr_t result = 0;
};

namespace qv {

constexpr unsigned WM_ACTIVATE = 6;
constexpr unsigned WM_CLOSE = 16;
constexpr unsigned WM_QUERYENDSESSION = 17;
constexpr unsigned WM_ENDSESSION = 22;
constexpr unsigned WM_SYSCOMMAND = 274;
constexpr unsigned WM_MOUSEMOVE = 512;
constexpr unsigned WM_LBUTTONDOWN = 513;
constexpr unsigned WM_LBUTTONUP = 514;
constexpr unsigned WM_LBUTTONDBLCLK = 515;
constexpr unsigned WM_RBUTTONDOWN = 516;
constexpr unsigned WM_RBUTTONUP = 517;
constexpr unsigned WM_RBUTTONDBLCLK = 518;
constexpr unsigned WM_MBUTTONDOWN = 519;
constexpr unsigned WM_MBUTTONUP = 520;
constexpr unsigned WM_MBUTTONDBLCLK = 521;
constexpr unsigned WM_USER = 1024;

constexpr std::uintptr_t SC_MINIMIZE = 61472;
constexpr std::uintptr_t SC_CLOSE = 61536;
constexpr std::uintptr_t SC_RESTORE = 61728;

}  // namespace qv
