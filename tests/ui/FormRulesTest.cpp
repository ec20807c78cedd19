// The rules the backends apply to every form: a frame kept inside its screen's work area, the
// controls in reading order, and the label that names a field.
#include <gtest/gtest.h>

#include <vector>

#include "ReadingOrder.h"
#include "WorkArea.h"

namespace {

using ui::ControlBox;
using ui::ControlKind;
using ui::ScreenArea;

struct FitCase {
  const char* what;
  TPoint place;
  TSize size;
  ScreenArea area;
  TPoint expected;
};

TEST(WorkAreaTest, TheFrameIsMovedTheLeastThatKeepsItWhollyInsideTheArea) {
  const ScreenArea vga{0, 0, 640, 480};
  const ScreenArea panelAtTop{0, 30, 1024, 738};
  const ScreenArea secondScreen{1280, 0, 1024, 768};
  const FitCase cases[] = {
      {"fits: stays", {566, 334}, {200, 80}, {0, 0, 1280, 800}, {566, 334}},
      {"fits exactly at the corner", {440, 400}, {200, 80}, vga, {440, 400}},
      {"off the right and the bottom of 640x480", {566, 334}, {200, 80}, vga, {440, 334}},
      {"off the bottom only", {100, 450}, {200, 80}, vga, {100, 400}},
      {"left and above the area", {-50, -20}, {200, 80}, vga, {0, 0}},
      {"under a panel at the top", {100, 10}, {200, 80}, panelAtTop, {100, 30}},
      {"below the work area's bottom", {100, 700}, {200, 80}, panelAtTop, {100, 688}},
      {"twice the scale off a 512x384 area", {566, 334}, {396, 140}, {0, 0, 512, 384}, {116, 244}},
      {"wider than the area: from its left edge", {300, 10}, {700, 80}, vga, {0, 10}},
      {"taller than the area: from its top edge", {10, 300}, {200, 800}, panelAtTop, {10, 30}},
      {"on a second screen", {2200, 700}, {200, 80}, secondScreen, {2104, 688}},
      {"an empty area changes nothing", {566, 334}, {200, 80}, {0, 0, 0, 0}, {566, 334}},
  };
  for (const FitCase& c : cases) EXPECT_EQ(ui::FitIntoArea(c.place, c.size, c.area), c.expected) << c.what;
}

TEST(WorkAreaTest, TheScreenIsTheOneHoldingMostOfTheFrameElseTheNearest) {
  const ScreenArea areas[] = {{0, 0, 1280, 800}, {1280, 0, 1024, 768}};
  EXPECT_EQ(ui::AreaForFrame({100, 100}, {200, 80}, areas, 2), 0);
  EXPECT_EQ(ui::AreaForFrame({1200, 100}, {200, 80}, areas, 2), 1) << "120 px on the second, 80 on the first";
  EXPECT_EQ(ui::AreaForFrame({1150, 100}, {200, 80}, areas, 2), 0) << "130 px on the first";
  EXPECT_EQ(ui::AreaForFrame({2400, 900}, {200, 80}, areas, 2), 1) << "off both, nearest the second";
  EXPECT_EQ(ui::AreaForFrame({-500, 100}, {200, 80}, areas, 2), 0) << "off both, nearest the first";
  EXPECT_EQ(ui::AreaForFrame({0, 0}, {200, 80}, areas, 0), -1);
}

// The main window's controls in the order its layout makes them: a label, the OK button below
// and right, the edit box right under the label.
std::vector<ControlBox> MainWindowControls() {
  return {{ControlKind::Label, 8, 0, 50, 16},
          {ControlKind::Button, 80, 40, 49, 17},
          {ControlKind::Edit, 8, 16, 185, 21}};
}

TEST(ReadingOrderTest, ControlsAreReadRowByRowFromTheTopEachRowFromTheLeft) {
  EXPECT_EQ(ui::ReadingOrder(MainWindowControls()), (std::vector<int>{0, 2, 1}));
  // One row: a caption left of its field sitting a little lower, a button right of both.
  const std::vector<ControlBox> row = {{ControlKind::Button, 200, 0, 60, 24},
                                       {ControlKind::Edit, 60, 0, 130, 24},
                                       {ControlKind::Label, 8, 4, 50, 16}};
  EXPECT_EQ(ui::ReadingOrder(row), (std::vector<int>{2, 1, 0}));
  // Two rows of two.
  const std::vector<ControlBox> grid = {{ControlKind::Edit, 60, 30, 100, 21},
                                        {ControlKind::Label, 8, 33, 50, 16},
                                        {ControlKind::Edit, 60, 0, 100, 21},
                                        {ControlKind::Label, 8, 3, 50, 16}};
  EXPECT_EQ(ui::ReadingOrder(grid), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_TRUE(ui::ReadingOrder({}).empty());
}

TEST(ReadingOrderTest, AnEditBoxIsNamedByTheLabelRightBeforeItInReadingOrder) {
  EXPECT_EQ(ui::NamingLabels(MainWindowControls()), (std::vector<int>{-1, -1, 0}));
  const std::vector<ControlBox> grid = {{ControlKind::Edit, 60, 30, 100, 21},
                                        {ControlKind::Label, 8, 33, 50, 16},
                                        {ControlKind::Edit, 60, 0, 100, 21},
                                        {ControlKind::Label, 8, 3, 50, 16}};
  EXPECT_EQ(ui::NamingLabels(grid), (std::vector<int>{1, -1, 3, -1}));
  // A button between a label and the edit box: the label is the button's neighbour, not the box's.
  const std::vector<ControlBox> apart = {{ControlKind::Label, 8, 0, 50, 16},
                                         {ControlKind::Button, 8, 20, 60, 24},
                                         {ControlKind::Edit, 8, 50, 100, 21}};
  EXPECT_EQ(ui::NamingLabels(apart), (std::vector<int>{-1, -1, -1}));
  // An edit box first in the form has no label.
  EXPECT_EQ(ui::NamingLabels({{ControlKind::Edit, 8, 0, 100, 21}, {ControlKind::Label, 8, 30, 50, 16}}),
            (std::vector<int>{-1, -1}));
}

}  // namespace
