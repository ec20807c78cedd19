/*
 * Turns the layer's border style and border icons into Win32 style and extended-style bits, a
 * taskbar window state into a ShowWindow command, and a colour into a COLORREF; the functions
 * share no state, and FormWindowStyles uses IsSizeable for the maximise rule.
 */
#include "Win32Styles.h"

namespace win32 {

bool IsSizeable(TBorderStyle style) {
  return style == bsSizeable || style == bsSizeToolWin;
}

WindowStyles FormWindowStyles(TBorderStyle style, TBorderIcons icons) {
  WindowStyles result;
  // Every frame starts from WS_CLIPCHILDREN, so the form's painting leaves its child windows out.
  result.style = WS_CLIPCHILDREN;
  switch (style) {
    case bsNone:
      result.style |= WS_POPUP;
      return result;  // no frame: no caption, so no buttons either
    case bsSingle:
      result.style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      result.style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      result.style |= WS_POPUP | WS_CAPTION;
      result.exStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      result.style |= WS_CAPTION | WS_BORDER;
      result.exStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      result.style |= WS_CAPTION | WS_THICKFRAME;
      result.exStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  // Without the system menu no button bit is set, even if minimise, maximise or help were asked
  // for.
  if (!(icons & biSystemMenu)) return result;
  result.style |= WS_SYSMENU;
  // bsSingle with biSystemMenu, biMinimize and biMaximize gets only the minimise box, since the
  // maximise box also needs a sizeable frame.
  const bool buttonsAllowed = style != bsDialog && style != bsToolWindow && style != bsSizeToolWin;
  bool anyBox = false;
  if (buttonsAllowed && (icons & biMinimize)) {
    result.style |= WS_MINIMIZEBOX;
    anyBox = true;
  }
  if (buttonsAllowed && IsSizeable(style) && (icons & biMaximize)) {
    result.style |= WS_MAXIMIZEBOX;
    anyBox = true;
  }
  // bsDialog with biSystemMenu and biHelp gets the help button because no box could be set;
  // bsSingle with biMinimize as well does not.
  if ((icons & biHelp) && !anyBox) result.exStyle |= WS_EX_CONTEXTHELP;
  return result;
}

int AppWindowShowCommand(ui::AppWindowState state) {
  switch (state) {
    case ui::AppWindowState::Hidden:
      return SW_HIDE;
    case ui::AppWindowState::Minimized:
      return SW_SHOWNOACTIVATE;
    case ui::AppWindowState::Restored:
      return SW_RESTORE;
  }
  // Reached only for a value outside the enumeration, which falls back to hiding.
  return SW_HIDE;
}

COLORREF ToColorRef(TColor color, COLORREF (*sysColor)(int index)) {
  const auto value = static_cast<std::uint32_t>(color);
  // A system colour keeps its index in the low byte; with no lookup function it becomes 0, black.
  if (IsSystemColor(color)) return sysColor ? sysColor(static_cast<int>(value & 0xFF)) : 0;
  // An RGB colour keeps its low three bytes and loses the top one.
  return value & 0x00FFFFFFu;
}

}  // namespace win32
