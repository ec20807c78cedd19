// The Win32 types, records and constants the Windows backend uses, declared from the published
// interface. Plain data only, so the records can be checked on any platform; the functions are
// in Win32Api.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ATOM = std::uint16_t;
using WCHAR = char16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;

using HANDLE = void*;
using HWND = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HMENU = HANDLE;
using HFONT = HANDLE;
using HBRUSH = HANDLE;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows, window procedures use the stdcall convention and the pointer type must carry
// it. 64-bit Windows and the other targets have a single convention, so the macro expands to
// nothing there.
#define QV_WINAPI __attribute__((stdcall))
#else
#define QV_WINAPI
#endif

using WNDPROC = LRESULT(QV_WINAPI*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  LONG x;
  LONG y;
};

// By the Win32 convention, right and bottom lie one past the last pixel, so the width is right
// minus left. For example, left 10 and right 30 give a width of 20.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};

// cbSize must hold sizeof the record before registration. Fields left at zero mean none: no extra
// class or window bytes, no icon and no menu.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const WCHAR* lpszMenuName;
  const WCHAR* lpszClassName;
  HICON hIconSm;
};

// Sixty bytes: eleven LONGs make 44, four 16-bit characters make 52, five bytes make 57, and
// padding to LONG alignment gives 60.
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// The header of a device-independent bitmap, as an icon resource starts.
struct BITMAPINFOHEADER {
  // biSize holds the header's own size, 40. In an icon resource, biHeight counts the colour image
  // and its mask together, so it is twice the icon's height.
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

// The ANSI notification-icon record of shell version 5 (tip of 128 bytes, balloon fields, no
// item GUID). `Handle` is the width of a window or icon handle: the record is 488 bytes where
// handles are 32 bits and 504 where they are 64.
template <typename Handle>
struct NotifyIconDataARecord {
  // The shell reads cbSize to tell which layout of the record the caller uses, so it must equal
  // sizeof the record.
  DWORD cbSize;
  Handle hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  Handle hIcon;
  // A fixed ANSI buffer: a tip holds at most 127 characters and its terminating NUL.
  char szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  char szInfo[256];
  UINT uTimeout;  // shares its place with uVersion
  char szInfoTitle[64];
  DWORD dwInfoFlags;
};
using NOTIFYICONDATAA = NotifyIconDataARecord<std::uintptr_t>;

// Using a 32-bit handle type lets a 64-bit build check the 32-bit layout too. Six 4-byte fields
// make 24, the tip brings 152, the two state words 160, szInfo 416, uTimeout 420, the title 484
// and the flags 488.
static_assert(sizeof(NotifyIconDataARecord<std::uint32_t>) == 488);
// At 64 bits the extra 16 bytes come from the two handles growing by 4 each, plus 4 bytes of
// padding before each handle to put it on an 8-byte boundary.
static_assert(sizeof(NOTIFYICONDATAA) == (sizeof(void*) == 8 ? 504 : 488));
static_assert(sizeof(TEXTMETRICW) == 60);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(MSG) == (sizeof(void*) == 8 ? 48 : 28));
// At 64 bits: two UINTs make 8, the procedure pointer 16, the two ints 24, and seven pointer-sized
// fields 80. At 32 bits, twelve 4-byte fields make 48.
static_assert(sizeof(WNDCLASSEXW) == (sizeof(void*) == 8 ? 80 : 48));

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
// Same bit as WS_TABSTOP. The system reads it as a maximise box on a window with a caption and as
// a tab stop on a control.
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;

// Control styles.
constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_NOPREFIX = 0x00000080;
// Shares its value with SS_NOPREFIX. Each bit is read only by its own control class, static or
// edit.
constexpr DWORD ES_AUTOHSCROLL = 0x00000080;
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
// Comes as the high word of WM_COMMAND's wParam; the low word holds the control's identifier.
constexpr WORD BN_CLICKED = 0;
// GetDeviceCaps: pixels per inch of the screen, vertically.
constexpr int LOGPIXELSY = 90;
// The command the dialog manager sends for Enter when the window names no default button.
constexpr WORD IDOK = 1;

// Messages the backend handles or sends itself.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_CONTEXTMENU = 0x007B;
// Start of a message range that a window class can use for its own messages.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// Never reaches a window procedure. GetMessage gives 0 when it takes this message, which ends the
// loop.
constexpr UINT WM_QUIT = 0x0012;
// Start of the range for messages the program defines, which cannot clash with the WM_USER-based
// messages of controls.
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
// The low word of WM_ACTIVATE's wParam when the window loses activation.
constexpr int WA_INACTIVE = 0;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_TASKMODAL = 0x00002000;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
// The pointer-sized slot of each window where Win32Windows.cpp keeps the window's WindowTarget.
constexpr int GWLP_USERDATA = -21;

constexpr UINT CP_ACP = 0;
constexpr int TRANSPARENT_BK = 1;  // SetBkMode's TRANSPARENT
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD LR_DEFAULTCOLOR = 0x0000;
constexpr DWORD ICON_RESOURCE_VERSION = 0x00030000;

// The system uses the low four bits of WM_SYSCOMMAND's wParam, so a handler compares with these
// values after masking those bits off.
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
// Used as the class background brush in the form COLOR_BTNFACE + 1.
constexpr int COLOR_BTNFACE = 15;

// Shell_NotifyIconA's commands and the record's flags.
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
// These flags tell the shell which fields of the record to read. For example, NIF_MESSAGE |
// NIF_ICON | NIF_TIP gives 7.
constexpr UINT NIF_MESSAGE = 1;
constexpr UINT NIF_ICON = 2;
constexpr UINT NIF_TIP = 4;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// A parent of -3 makes a message-only window: it is never shown and only receives sent and posted
// messages. This is a function because a reinterpret_cast cannot be constexpr.
inline HWND HWND_MESSAGE() {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));
}
inline const WCHAR* MakeIntResource(WORD id) {
  // Puts a resource identifier where a name pointer is expected. IDC_ARROW becomes the pointer
  // value 32512, which the loader tells apart from a string because all bits above the low 16 are
  // zero.
  return reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(id));
}
constexpr WORD IDC_ARROW = 32512;

constexpr WORD LoWord(std::uintptr_t value) {
  return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HiWord(std::uintptr_t value) {
  // For example, 0x00020001 gives LoWord 1 and HiWord 2. On 64-bit builds, bits above 31 are
  // ignored.
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}

}  // namespace win32
