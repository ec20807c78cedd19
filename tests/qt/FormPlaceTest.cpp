// The Qt form's place: the layout's on the first show, then wherever the window was moved, also
// after it was hidden and shown again; every move is reported to the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

#include "QtForm.h"

namespace {

TEST(QtFormPlaceTest, ShowingAgainKeepsWhereTheWindowWasMovedAndReportsTheMove) {
  std::vector<std::pair<int, int>> moves;
  ui::FormEvents events;
  events.moved = [&moves](int left, int top) { moves.emplace_back(left, top); };
  qtui::QtForm form("Form1", events);
  form.SetBorder(bsSingle, 0);
  form.SetGeometry(566, 334, 196, 59);
  form.SetVisible(true);
  QApplication::processEvents();
  EXPECT_EQ(form.Widget()->frameGeometry().topLeft(), QPoint(566, 334)) << "the layout's place first";

  // The window system moves the shown window, as it does for the user's drag.
  form.Widget()->windowHandle()->setFramePosition(QPoint(120, 45));
  QApplication::processEvents();
  ASSERT_FALSE(moves.empty()) << "the move is reported";
  EXPECT_EQ(moves.back(), std::make_pair(120, 45));

  for (int round = 0; round < 2; ++round) {
    form.SetVisible(false);
    QApplication::processEvents();
    form.SetVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(form.Widget()->frameGeometry().topLeft(), QPoint(120, 45)) << "shown again, round " << round;
  }
  EXPECT_EQ(moves.back(), std::make_pair(120, 45));

  // The program's own placing still wins.
  form.SetGeometry(10, 20, 196, 59);
  QApplication::processEvents();
  EXPECT_EQ(form.Widget()->frameGeometry().topLeft(), QPoint(10, 20));
}

}  // namespace
