/*
 * Checks three win32 mappings. Form border styles and border icons become window style and
 * extended style bits. The taskbar window's state becomes a show command. Colours become COLORREF
 * values. Each case table is looped under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include "Win32Styles.h"

namespace {

using namespace win32;

// One expected result: the border and icon set given to FormWindowStyles, and the exact style and
// extended style it must return.
struct StyleCase {
  const char* what;
  TBorderStyle border;
  TBorderIcons icons;
  DWORD style;
  DWORD exStyle;
};

TEST(Win32Styles, FormStylesFollowBorderAndIcons) {
  // Every expected style includes WS_CLIPCHILDREN, whatever the border.
  constexpr DWORD base = WS_CLIPCHILDREN;
  const StyleCase cases[] = {
      // The main window: a fixed frame with a caption and no buttons at all.
      {"single, no icons", bsSingle, 0, base | WS_CAPTION | WS_BORDER, 0},
      {"single, all icons: no maximise on a fixed frame", bsSingle, kDefaultBorderIcons,
       base | WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX, 0},
      {"sizeable, all icons", bsSizeable, kDefaultBorderIcons,
       base | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
      {"buttons need the system menu", bsSizeable, biMinimize | biMaximize, base | WS_CAPTION | WS_THICKFRAME,
       0},
      {"none: no frame, no buttons", bsNone, kDefaultBorderIcons | biHelp, base | WS_POPUP, 0},
      {"dialog shows no minimise button", bsDialog, kDefaultBorderIcons,
       base | WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
      {"dialog with help", bsDialog, biSystemMenu | biHelp, base | WS_POPUP | WS_CAPTION | WS_SYSMENU,
       WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP},
      {"help is left out beside a minimise button", bsSingle, biSystemMenu | biMinimize | biHelp,
       base | WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX, 0},
      {"tool window", bsToolWindow, kDefaultBorderIcons, base | WS_CAPTION | WS_BORDER | WS_SYSMENU,
       WS_EX_TOOLWINDOW},
      {"sizeable tool window", bsSizeToolWin, kDefaultBorderIcons,
       base | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_TOOLWINDOW},
  };
  // The styles are compared for exact equality, so an extra bit fails a case just as a missing one
  // does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowStyles styles = FormWindowStyles(c.border, c.icons);
    EXPECT_EQ(styles.style, c.style);
    EXPECT_EQ(styles.exStyle, c.exStyle);
  }
}

// Masking checks only the bits the main form depends on. Caption and border must be present; the
// system menu, the boxes, the sizing frame and popup must be absent.
TEST(Win32Styles, TheProgramsFormHasCaptionAndBorderWithoutSystemMenuOrBoxes) {
  const WindowStyles styles = FormWindowStyles(bsSingle, 0);
  EXPECT_EQ(styles.style & WS_CAPTION, WS_CAPTION);
  EXPECT_NE(styles.style & WS_BORDER, 0u);
  EXPECT_EQ(styles.style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_POPUP), 0u);
}

TEST(Win32Styles, TaskbarWindowIsShownNormallyWhereTheLayerShowsItMinimised) {
  EXPECT_EQ(AppWindowShowCommand(ui::AppWindowState::Minimized), SW_SHOWNOACTIVATE);
  EXPECT_EQ(AppWindowShowCommand(ui::AppWindowState::Hidden), SW_HIDE);
  EXPECT_EQ(AppWindowShowCommand(ui::AppWindowState::Restored), SW_RESTORE);
}

// Returns a tag plus the index it was asked for, so the result shows which system colour index
// ToColorRef looked up.
COLORREF FakeSysColor(int index) {
  return 0x00100000u + static_cast<COLORREF>(index);
}

TEST(Win32Styles, ColoursAreRgbOrLookedUpSystemColours) {
  // A plain RGB value passes through unchanged, and clBlack and clWhite need no lookup.
  EXPECT_EQ(ToColorRef(0x00123456, &FakeSysColor), 0x00123456u);
  EXPECT_EQ(ToColorRef(clBlack, &FakeSysColor), 0u);
  EXPECT_EQ(ToColorRef(clWhite, &FakeSysColor), 0x00FFFFFFu);
  // 15 and 8 are the indexes COLOR_BTNFACE and COLOR_WINDOWTEXT.
  EXPECT_EQ(ToColorRef(clBtnFace, &FakeSysColor), 0x00100000u + 15);
  EXPECT_EQ(ToColorRef(clWindowText, &FakeSysColor), 0x00100000u + 8);
  // With no lookup function, a system colour gives 0 instead of a looked-up value.
  EXPECT_EQ(ToColorRef(clBtnFace, nullptr), 0u);
}

}  // namespace
