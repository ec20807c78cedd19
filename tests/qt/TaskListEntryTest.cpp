// The application's entry in the task list is its form's own: the taskbar window maps nothing
// (a window manager that cannot minimise shows whatever is mapped), and the form reports what
// the user does to its entry, once per change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include "QtAppWindow.h"
#include "QtForm.h"
#include "QtShell.h"

namespace {

std::vector<std::string> VisibleTopLevels() {
  QCoreApplication::processEvents();
  std::vector<std::string> names;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) names.push_back(widget->objectName().toStdString());
  return names;
}

TEST(TaskListEntryTest, TheTaskbarWindowNeverShowsAWindow) {
  std::vector<std::string> events;
  ui::AppWindowEvents handlers;
  handlers.minimize = [&] { events.push_back("minimize"); };
  handlers.restore = [&] { events.push_back("restore"); };
  handlers.activated = [&] { events.push_back("activated"); };
  const auto window = qtui::CreateQtAppWindow(std::move(handlers));
  window->SetTitle("Quorvel");
  window->SetIcon(nullptr);
  // What the application asks while its form is shown, docked, back and double-clicked in the tray.
  const ui::AppWindowState steps[] = {ui::AppWindowState::Minimized, ui::AppWindowState::Hidden,
                                      ui::AppWindowState::Minimized, ui::AppWindowState::Restored,
                                      ui::AppWindowState::Hidden,    ui::AppWindowState::Restored};
  for (const ui::AppWindowState state : steps) {
    window->SetState(state);
    window->BringToFront();
    EXPECT_EQ(VisibleTopLevels(), std::vector<std::string>{}) << "after state " << static_cast<int>(state);
  }
  EXPECT_EQ(events, std::vector<std::string>{});
}

class FormEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::FormEvents handlers;
    handlers.minimized = [this] { events.push_back("minimized"); };
    handlers.restored = [this] { events.push_back("restored"); };
    form = std::make_unique<qtui::QtForm>("Form1", std::move(handlers));
    form->SetBorder(bsSingle, 0);
    form->SetGeometry(10, 10, 200, 100);
    form->SetCaption("Quorvel");
    form->SetVisible(true);
    QCoreApplication::processEvents();
  }

  // What the window manager does to the window: it reports a new state.
  void WindowManagerSets(Qt::WindowState state) {
    form->Widget()->windowHandle()->setWindowState(state);
    QCoreApplication::processEvents();
  }

  std::vector<std::string> events;
  std::unique_ptr<qtui::QtForm> form;
};

TEST_F(FormEntryTest, OnePickOfTheEntryRestoresTheMinimisedForm) {
  EXPECT_EQ(VisibleTopLevels(), std::vector<std::string>{"Form1"});
  for (int round = 0; round < 3; ++round) {
    WindowManagerSets(Qt::WindowMinimized);
    WindowManagerSets(Qt::WindowNoState);
  }
  const std::vector<std::string> expected = {"minimized", "restored",  "minimized",
                                             "restored",  "minimized", "restored"};
  EXPECT_EQ(events, expected);
}

TEST(PlainFrameTest, QtsWaylandTitleBarOnlyWhereTheFormHasEveryButton) {
  using F = Qt::WindowFlags;
  const F base = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  const struct {
    const char* what;
    F flags;
    bool plain;
  } cases[] = {
      {"no buttons (the program's window)", base, true},
      {"close only", base | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint, true},
      {"close and minimise", base | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint, true},
      {"every button",
       base | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint, false},
      {"no frame asked for", Qt::Window | Qt::FramelessWindowHint, false},
  };
  for (const auto& c : cases) EXPECT_EQ(qtui::NeedsPlainFrame(c.flags), c.plain) << c.what;
}

}  // namespace
