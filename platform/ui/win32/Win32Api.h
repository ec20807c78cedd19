// The user32, gdi32, kernel32 and shell32 functions the Windows backend calls, declared from the
// published interface. Windows builds only; the import libraries supply them.
#pragma once

#include "Win32Types.h"

namespace win32 {

extern "C" {

// kernel32
HMODULE QV_WINAPI GetModuleHandleW(const WCHAR* name);
// With length -1 the text must end in a null, which is converted and counted too; wideLength 0
// asks only for the size needed.
int QV_WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* wide,
                                  int wideLength);
int QV_WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength, char* text,
                                  int length, const char* defaultChar, BOOL* usedDefault);
// Holds the calling thread's code of its last failure; read it right after the failing call,
// before another call replaces it.
DWORD QV_WINAPI GetLastError();

// user32: windows and classes
ATOM QV_WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails while any window of that class still exists, so the windows must be destroyed first.
BOOL QV_WINAPI UnregisterClassW(const WCHAR* className, HINSTANCE instance);
// Returns null on failure; param reaches the window's creation messages through CREATESTRUCT's
// lpCreateParams.
HWND QV_WINAPI CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style,
                               int x, int y, int width, int height, HWND parent, HMENU menu,
                               HINSTANCE instance, void* param);
// Must run on the thread that created the window; it destroys the window's children and owned
// windows as well.
BOOL QV_WINAPI DestroyWindow(HWND window);
LRESULT QV_WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL QV_WINAPI ShowWindow(HWND window, int command);
BOOL QV_WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL QV_WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL QV_WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL QV_WINAPI GetClientRect(HWND window, RECT* rect);
BOOL QV_WINAPI SetWindowTextW(HWND window, const WCHAR* text);
int QV_WINAPI GetWindowTextW(HWND window, WCHAR* text, int length);
// Counts characters without the terminating null; a buffer for GetWindowTextW needs one more.
int QV_WINAPI GetWindowTextLengthW(HWND window);
// Returns the previous value, which may itself be 0, so a 0 alone does not show a failure.
std::intptr_t QV_WINAPI SetWindowLongPtrW(HWND window, int index, std::intptr_t value);
std::intptr_t QV_WINAPI GetWindowLongPtrW(HWND window, int index);
BOOL QV_WINAPI SetForegroundWindow(HWND window);
BOOL QV_WINAPI BringWindowToTop(HWND window);
HWND QV_WINAPI SetFocus(HWND window);
HWND QV_WINAPI GetFocus();
BOOL QV_WINAPI IsWindowVisible(HWND window);
HWND QV_WINAPI GetParent(HWND window);
BOOL QV_WINAPI IsIconic(HWND window);
BOOL QV_WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
int QV_WINAPI GetSystemMetrics(int index);
HCURSOR QV_WINAPI LoadCursorW(HINSTANCE instance, const WCHAR* name);

// user32: messages
BOOL QV_WINAPI GetMessageW(MSG* message, HWND window, UINT first, UINT last);
// With PM_NOREMOVE the message stays queued, so the call only tests whether one is waiting; it
// returns at once either way.
BOOL QV_WINAPI PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL QV_WINAPI TranslateMessage(const MSG* message);
LRESULT QV_WINAPI DispatchMessageW(const MSG* message);
// Nonzero means the message was handled, and it must then not be translated or dispatched again.
BOOL QV_WINAPI IsDialogMessageW(HWND dialog, MSG* message);
// Queues the message and returns at once; SendMessageW instead runs the handler and waits for its
// result.
BOOL QV_WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT QV_WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void QV_WINAPI PostQuitMessage(int exitCode);
UINT QV_WINAPI RegisterWindowMessageW(const WCHAR* name);

// user32: timers, menus, boxes, the cursor, icons
std::uintptr_t QV_WINAPI SetTimer(HWND window, std::uintptr_t id, UINT elapse, void* timerProc);
// Takes the same window and id that SetTimer was given; WM_TIMER messages already queued may still
// arrive after it.
BOOL QV_WINAPI KillTimer(HWND window, std::uintptr_t id);
HMENU QV_WINAPI CreatePopupMenu();
BOOL QV_WINAPI DestroyMenu(HMENU menu);
BOOL QV_WINAPI AppendMenuW(HMENU menu, UINT flags, std::uintptr_t id, const WCHAR* text);
BOOL QV_WINAPI ModifyMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t id, const WCHAR* text);
BOOL QV_WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL QV_WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable);
// Blocks in its own message loop until the menu closes; a chosen item arrives as WM_COMMAND to the
// window.
BOOL QV_WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                              const RECT* rect);
int QV_WINAPI MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
BOOL QV_WINAPI GetCursorPos(POINT* point);
HICON QV_WINAPI CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL icon, DWORD version, int cx,
                                         int cy, UINT flags);
BOOL QV_WINAPI DestroyIcon(HICON icon);
DWORD QV_WINAPI GetSysColor(int index);
// A null window gives the whole screen's context; each one must go back through ReleaseDC with the
// same window.
HDC QV_WINAPI GetDC(HWND window);
int QV_WINAPI ReleaseDC(HWND window, HDC dc);
int QV_WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// gdi32
HFONT QV_WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charset, DWORD outPrecision,
                            DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const WCHAR* face);
// Returns the object it replaced, to be selected back before the new one is deleted.
HGDIOBJ QV_WINAPI SelectObject(HDC dc, HGDIOBJ object);
int QV_WINAPI GetDeviceCaps(HDC dc, int index);
BOOL QV_WINAPI DeleteObject(HGDIOBJ object);
BOOL QV_WINAPI GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL QV_WINAPI GetTextExtentPoint32W(HDC dc, const WCHAR* text, int length, SIZE* size);
HBRUSH QV_WINAPI CreateSolidBrush(COLORREF color);
COLORREF QV_WINAPI SetTextColor(HDC dc, COLORREF color);
int QV_WINAPI SetBkMode(HDC dc, int mode);

// shell32
BOOL QV_WINAPI Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

}  // extern "C"

}  // namespace win32
