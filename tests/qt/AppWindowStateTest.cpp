// The taskbar window's state against the window system's reports: X11 reports minimised, Wayland
// never does.
#include <gtest/gtest.h>

#include <vector>

#include "TaskbarWindowState.h"

using qtui::TaskbarWindowState;
using Asked = TaskbarWindowState::Asked;
using Report = TaskbarWindowState::Report;

namespace {

struct Step {
  enum { Ask, Change } kind;
  Asked asked;     // for Ask
  bool minimized;  // for Change
  Report expected;
};

Step AskFor(Asked a) {
  return {Step::Ask, a, false, Report::None};
}
Step Reported(bool minimized, Report expected) {
  return {Step::Change, Asked::Hidden, minimized, expected};
}

void RunSteps(const std::vector<Step>& steps) {
  TaskbarWindowState state;
  int index = 0;
  for (const Step& step : steps) {
    if (step.kind == Step::Ask)
      state.Ask(step.asked);
    else
      EXPECT_EQ(state.Changed(step.minimized), step.expected) << "step " << index;
    ++index;
  }
}

TEST(TaskbarWindowStateTest, WaylandNeverReportsMinimisedAndThatIsNoRestore) {
  // The program shows its entry minimised; the compositor answers "not minimised", again and again.
  std::vector<Step> steps = {AskFor(Asked::Minimized)};
  for (int i = 0; i < 100; ++i) steps.push_back(Reported(false, Report::None));
  RunSteps(steps);
}

TEST(TaskbarWindowStateTest, X11ReportsWhatTheUserDidToTheEntry) {
  RunSteps({AskFor(Asked::Minimized), Reported(true, Report::None),  // the window manager confirms
            Reported(false, Report::UserRestored),                   // the user picked the entry
            Reported(false, Report::None),                           // no second restore from the same pick
            Reported(true, Report::None),                            // minimised again, as the window asked
            Reported(false, Report::UserRestored),                   // picked again
            AskFor(Asked::Restored),                                 // the program restores the entry
            Reported(false, Report::None), Reported(true, Report::UserMinimized),  // the user minimises it
            Reported(true, Report::None)});
}

TEST(TaskbarWindowStateTest, NothingIsReportedWhileHidden) {
  RunSteps({AskFor(Asked::Hidden), Reported(true, Report::None), Reported(false, Report::None)});
}

}  // namespace
