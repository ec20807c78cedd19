// What the parts of the Windows backend share: the one window class every window of the program
// is made of, text in the forms the Win32 functions take, fonts and icon handles.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "Backend.h"

namespace win32 {

// Receives the messages of the windows made for it; gives true when it handled one, with
// `result` as the message's answer, false to leave it to the default handling.
class WindowTarget {
 public:
  virtual ~WindowTarget() = default;
  virtual bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
};

// Registers the program's window class; false when the system refuses.
bool RegisterWindowClass();
void UnregisterWindowClass();
// A window of the program's class whose messages go to `target` (which outlives the window).
HWND CreateTargetWindow(WindowTarget* target, DWORD exStyle, DWORD style, const std::string& title,
                        HWND parent);

std::wstring Wide(const std::string& utf8);
std::string WindowText(HWND window);

// A font as the layout states it; the caller deletes it with DeleteObject.
HFONT CreateLayoutFont(const TFont& font);
COLORREF SysColor(int index);

// Pixels per inch: the system's (what the layout was scaled to when it was read) and a window's
// own (its monitor's, on systems that scale each monitor; the system's elsewhere).
int SystemPixelsPerInch();
int WindowPixelsPerInch(HWND window);
// The frame around a client rectangle of a window of these styles at the given pixels per inch;
// where the system cannot say for another scale than its own, at its own.
void AdjustFrameForDpi(RECT& frame, DWORD style, DWORD exStyle, int dpi);

// The icon made from the picture, made once and kept until Shutdown; nullptr for no picture.
HICON IconHandle(const TIconImage* image);
void DestroyIconHandles();

// The application's taskbar window, which owns the forms; nullptr before it exists.
HWND AppWindowHandle();
void SetAppWindowHandle(HWND window);

// Forms take part in the loop's keyboard handling (Tab between controls).
void FormWindowCreated(HWND window);
void FormWindowDestroyed(HWND window);
bool IsFormWindow(HWND window);

// The application's end-of-session handling (the backend installs it at Initialize): may the
// session end, and it ends (or the end was cancelled).
bool SessionMayEnd();
void SessionEnds(bool ends);
// The message the program's installer and uninstaller send to a window of the program (found by
// its class, "QuorvelWindow") to have it end as "Exit" does before they replace or remove its file.
// Any of the program's windows takes it; 0 when the system has no message for the name.
UINT ExitRequestMessage();
// The application's close, as the desktop's close request is.
void CloseRequested();
// Ends the program from inside the end-of-session handler as its entry point returning 0 would:
// the shutdown routine and everything else that runs at exit, in the same order, then the end of
// the process.
[[noreturn]] void EndProgramWithSession();

std::unique_ptr<ui::NativeForm> CreateWin32Form(const std::string& name, ui::FormEvents events);
std::unique_ptr<ui::NativeAppWindow> CreateWin32AppWindow(ui::AppWindowEvents events);
// nullptr when the shell refuses the icon.
std::unique_ptr<ui::NativeTrayIcon> CreateWin32TrayIcon(ui::TrayIconSpec spec);

}  // namespace win32
