// Putting the window away with "OK", the tray icon's menu and gestures, the address changing
// while in the tray, and the desktop refusing the icon.
#include "ProgramTestSupport.h"

namespace {

class Tray : public ProgramTest {
 protected:
  // The asserts stop the test when Run fails or Form1 is null, so every later Form1-> is only
  // reached with a running program.
  void Start() {
    module.SetHostName("tray-test-host");
    LookupScript::Install(module, {{"192.0.2.1"}});
    ASSERT_EQ(Run(), 0);
    ASSERT_NE(Form1, nullptr);
  }
  // Clicking Button1 is the "OK" that hides the window and adds the tray icon.
  void PressOk() { backend().Click("Form1", "Button1"); }
  // Replaces the scripted answer, so the next backend Tick finds the new address.
  void ChangeAddress(const char* address) { LookupScript::Install(module, {{address}}); }
  // Counts how often the tray menu has been shown; 0 while PopupMenu1 does not exist yet, and the
  // menu is only created by the "OK" press.
  int Popups() const {
    const headless::MenuRecord* menu = backend().Menu("PopupMenu1");
    return menu ? static_cast<int>(menu->popups.size()) : 0;
  }

  static void Press(ui::TrayActivation activation) { backend().TrayActivate(activation); }

  // The fake module the lookup script is installed into; Start and ChangeAddress both write their
  // answers to it.
  FakeModule module{"two"};
};

using ui::TrayActivation;

// The log is cleared after Start, so only the steps of the "OK" press are compared: the form and
// the taskbar entry are hidden before the menu is created and the icon is added.
TEST_F(Tray, OkHidesTheWindowAndItsTaskbarEntryBeforeAddingTheIcon) {
  Start();
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Minimized);
  backend().log.clear();
  PressOk();
  EXPECT_EQ(backend().log, (std::vector<std::string>{"form Form1 hidden", "appwindow hidden",
                                                     "menu PopupMenu1 created", "tray add"}));
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(Form1->TrayIcon1->Visible());
  EXPECT_TRUE(Form1->TrayIcon1->Intercepting());
  ASSERT_EQ(backend().TraysPresent().size(), 1u);
  const headless::TrayRecord& tray = *backend().TraysPresent()[0];
  EXPECT_EQ(tray.icon, FindIconResource("MAINICON"));
  EXPECT_EQ(tray.hint, "");
  EXPECT_EQ(tray.menu, backend().Menu("PopupMenu1"));
}

TEST_F(Tray, EnterOnTheFocusedOkButtonDoesTheSame) {
  Start();
  backend().PressEnter("Form1");
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(backend().TraysPresent().size(), 1u);
}

// Of the eight activations, only four open the menu. Each opening is placed at the cursor, and the
// last one lists Exit with true and the address and host name with false.
TEST_F(Tray, EveryPressOpensTheMenuAtTheCursorWithTheLatestCaptions) {
  Start();
  backend().Tick();
  PressOk();
  backend().cursor = {1100, 780};
  for (TrayActivation activation :
       {TrayActivation::LeftPress, TrayActivation::LeftRelease, TrayActivation::RightPress,
        TrayActivation::RightRelease, TrayActivation::MiddlePress, TrayActivation::MiddleRelease,
        TrayActivation::Move, TrayActivation::ContextRequest})
    Press(activation);
  ASSERT_EQ(Popups(), 4);
  const headless::MenuRecord::Popup& popup = backend().Menu("PopupMenu1")->popups.back();
  EXPECT_EQ(popup.at, (TPoint{1100, 780}));
  EXPECT_EQ(popup.items, (std::vector<std::pair<std::string, bool>>{
                             {"Exit", true}, {"192.0.2.1", false}, {"tray-test-host", false}}));
  EXPECT_FALSE(Form1->Visible());
}

// The left press alone has already opened the menu once. The double-click then restores only the
// taskbar entry and brings the application forward while Form1 stays hidden, and minimising the
// entry hides it again.
TEST_F(Tray, ADoubleClickShowsOnlyTheTaskbarEntryAndAMinimiseHidesItAgain) {
  Start();
  PressOk();
  Press(TrayActivation::LeftPress);
  Press(TrayActivation::LeftRelease);
  Press(TrayActivation::LeftDoubleClick);
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Restored);
  EXPECT_EQ(backend().foreground, "app");
  EXPECT_FALSE(Form1->Visible()) << "the main window stays hidden";
  EXPECT_EQ(backend().TraysPresent().size(), 1u) << "the icon stays";
  EXPECT_EQ(Popups(), 1) << "the first press of the double-click opened the menu";

  backend().MinimizeEntry();
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
  EXPECT_FALSE(Form1->Visible());
}

// In the tray, a Tick that finds a new address puts it in Edit1 and logs the icon's removal before
// the form is shown and the application window minimised.
TEST_F(Tray, AnAddressChangeInTheTrayRemovesTheIconThenShowsTheWindow) {
  Start();
  PressOk();
  ChangeAddress("198.51.100.7");
  backend().log.clear();
  backend().Tick();
  EXPECT_EQ(Form1->Edit1->Text(), "198.51.100.7");
  EXPECT_EQ(backend().log,
            (std::vector<std::string>{"tray remove", "form Form1 shown", "appwindow minimized"}));
  EXPECT_TRUE(backend().TraysPresent().empty());
  EXPECT_FALSE(Form1->TrayIcon1->Visible());
  EXPECT_FALSE(Form1->TrayIcon1->Intercepting());
  EXPECT_TRUE(Window().visible);
}

TEST_F(Tray, AnUnchangedAddressInTheTrayLeavesEverythingThere) {
  Start();
  PressOk();
  backend().Tick();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(backend().TraysPresent().size(), 1u);
}

// When the add is refused, the message box comes before the form is shown, and the icon's Visible
// flag stays false. A later address change therefore makes no remove request and shows no second
// box.
TEST_F(Tray, ARefusedIconBringsTheWindowBackAfterTheBoxAndTheFlagReadsFalse) {
  Start();
  backend().refuseTrayAdd = true;
  backend().log.clear();
  PressOk();
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].text, "Cannot Create System Shell Notification Icon.");
  EXPECT_LT(LogIndex("box Cannot Create System Shell Notification Icon."), LogIndex("form Form1 shown"));
  EXPECT_TRUE(Window().visible);
  EXPECT_FALSE(Form1->TrayIcon1->Visible());
  EXPECT_FALSE(Form1->TrayIcon1->Intercepting());

  // With the flag telling the truth, a later change asks nothing of the desktop.
  backend().refuseTrayAdd = false;
  ChangeAddress("198.51.100.7");
  backend().log.clear();
  backend().Tick();
  EXPECT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(LogCount("tray remove refused"), 0);
  EXPECT_EQ(LogCount("tray remove"), 0);
  EXPECT_EQ(Form1->Edit1->Text(), "198.51.100.7");
}

// A tray that never really takes the icon, or loses it later (its bus or its host gone): the
// program must not stay out of sight.
TEST_F(Tray, AnIconTheDesktopDropsBringsTheWindowBackAndOkDocksAgain) {
  // Pairs each kind of loss with the number of message boxes it should cause: Refused shows one,
  // Gone none.
  struct Case {
    ui::TrayLoss loss;
    std::size_t boxes;
  };
  // Both cases run in one test body, so the fixture is torn down and set up again at the end of
  // each pass.
  for (const Case& c : {Case{ui::TrayLoss::Refused, 1u}, Case{ui::TrayLoss::Gone, 0u}}) {
    SCOPED_TRACE(c.loss == ui::TrayLoss::Refused ? "refused" : "gone");
    Start();
    PressOk();
    ASSERT_FALSE(Form1->Visible());
    backend().log.clear();
    backend().TrayLose(c.loss);
    ASSERT_EQ(backend().boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(backend().boxes[0].text, "Cannot Create System Shell Notification Icon.");
      EXPECT_LT(LogIndex("box Cannot Create System Shell Notification Icon."), LogIndex("form Form1 shown"));
    }
    EXPECT_TRUE(Window().visible);
    EXPECT_TRUE(backend().TraysPresent().empty());
    EXPECT_FALSE(Form1->TrayIcon1->Visible());
    EXPECT_FALSE(Form1->TrayIcon1->Intercepting());

    // The flag tells the truth: a change asks nothing of the desktop, and "OK" docks a new icon.
    ChangeAddress("198.51.100.7");
    backend().log.clear();
    backend().Tick();
    EXPECT_EQ(LogCount("tray remove refused"), 0);
    EXPECT_EQ(backend().boxes.size(), c.boxes);
    PressOk();
    EXPECT_FALSE(Form1->Visible());
    EXPECT_EQ(backend().TraysPresent().size(), 1u);
    EXPECT_EQ(backend().boxes.size(), c.boxes);
    // Rebuilds the fixture by hand so the next case starts a fresh program; the last SetUp is
    // matched by the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

// A refused removal shows one box, keeps the window hidden and still takes the new address. A
// second change shows no further box, and the icon the desktop kept still opens the menu.
TEST_F(Tray, ARefusedRemovalLeavesTheWindowHiddenAndLaterChangesDoNotShowIt) {
  Start();
  PressOk();
  backend().refuseTrayRemove = true;
  ChangeAddress("198.51.100.7");
  backend().Tick();
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].text, "Cannot Remove System Shell Notification Icon.");
  EXPECT_FALSE(Form1->Visible());
  EXPECT_FALSE(Form1->TrayIcon1->Visible());
  EXPECT_EQ(Form1->Edit1->Text(), "198.51.100.7");

  ChangeAddress("203.0.113.5");
  backend().Tick();
  EXPECT_EQ(backend().boxes.size(), 1u);
  EXPECT_FALSE(Form1->Visible());
  Press(TrayActivation::RightPress);
  EXPECT_EQ(Popups(), 1) << "the icon the desktop kept still opens its menu";
}

// Start is not called here; Run gets three steps, and the third adds a failure if it is reached,
// so the loop must stop after EndSession.
TEST_F(Tray, TheEndOfTheSessionRemovesTheIconAndEndsTheLoop) {
  LookupScript::Install(module, {{"192.0.2.1"}});
  Run({[this] { PressOk(); }, [] { backend().EndSession(); }, [] { ADD_FAILURE() << "the loop went on"; }});
  EXPECT_TRUE(backend().TraysPresent().empty());
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
