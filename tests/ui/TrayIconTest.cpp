// The notification-area icon: its settings, showing and hiding through the desktop, what the
// desktop reports over the icon as mouse messages, ShowMenu, Restore, Minimize, the interception of
// the application's messages, the end of the session and destruction.
#include "UiTestSupport.h"

namespace {

class TrayIcons : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The icon starts hidden, with Hide set. Double-clicks restore and mouse presses open Menu1.
    form = MakeForm(R"(object Form1: TTestForm
  object Menu1: TPopupMenu
    object Item1: TMenuItem
      Caption = 'Exit'
    end
    object Item2: TMenuItem
      Caption = 'IP: 0.0.0.0'
      Enabled = False
    end
  end
  object Tray1: TTrayIcon
    PopupMenu = Menu1
    Hide = True
    RestoreOn = imDoubleClick
    PopupMenuOn = imMouseDown
  end
end
)",
                    TLayoutBindings("TTestForm"));
    tray = dynamic_cast<TTrayIcon*>(form->FindComponent("Tray1"));
    ASSERT_NE(tray, nullptr);
    // The counters let tests check how many times Restore and Minimize fired their events.
    tray->OnRestore = [this](TObject*) { ++restores; };
    tray->OnMinimize = [this](TObject*) { ++minimizes; };
  }

  // Returns 0 when the backend has no record for Menu1, so tests can count popups before any menu
  // was shown.
  int Popups() const {
    const headless::MenuRecord* menu = backend().Menu("Menu1");
    return menu ? static_cast<int>(menu->popups.size()) : 0;
  }

  TTestForm* form = nullptr;
  TTrayIcon* tray = nullptr;
  int restores = 0;
  int minimizes = 0;
};

TEST_F(TrayIcons, StartWithTheirDefaultsAndNoIcon) {
  // Created outside any layout, with the application as owner, to show the class defaults.
  auto* plain = new TTrayIcon(Application);
  EXPECT_FALSE(plain->Visible());
  EXPECT_EQ(plain->Hint(), "");
  EXPECT_EQ(plain->PopupMenu(), nullptr);
  EXPECT_TRUE(plain->Hide());
  EXPECT_EQ(plain->RestoreOn(), imDoubleClick);
  EXPECT_EQ(plain->PopupMenuOn(), imNone);
  EXPECT_EQ(plain->IconIndex(), 0);
  EXPECT_EQ(plain->AnimateInterval(), 1000);
  plain->SetAnimate(true);
  // Animation needs an image list, so switching it on without one leaves Animate false.
  EXPECT_FALSE(plain->Animate()) << "no image list, no animation";
  // The fixture's tray is not visible either, so the desktop holds no icons at all.
  EXPECT_TRUE(backend().TraysPresent().empty());
  EXPECT_FALSE(plain->Intercepting());
  EXPECT_NE(plain->Id(), tray->Id());
}

TEST_F(TrayIcons, ShowingAddsTheApplicationsIconWithItsMenuAndNoTooltip) {
  tray->SetHide(false);
  bool flagWhileAsked = false;
  // The callback runs while the desktop is being asked and records Visible at that moment.
  backend().duringTray = [&](const std::string&) { flagWhileAsked = tray->Visible(); };
  tray->SetVisible(true);
  EXPECT_TRUE(flagWhileAsked) << "the flag takes its value before the desktop is asked";
  ASSERT_EQ(backend().TraysPresent().size(), 1u);
  const headless::TrayRecord& icon = *backend().TraysPresent()[0];
  EXPECT_EQ(icon.hint, "") << "no tooltip without a hint";
  EXPECT_EQ(icon.icon, Application->Icon());
  EXPECT_EQ(icon.menu, backend().Menu("Menu1")) << "hosts that draw the menu get it";
  // Hide stays true while shown. After a successful removal it becomes false.
  EXPECT_TRUE(tray->Hide());
  // Interception of the application's messages starts only once the icon is present.
  EXPECT_TRUE(tray->Intercepting());

  backend().duringTray = [&](const std::string&) { flagWhileAsked = tray->Visible(); };
  tray->SetVisible(false);
  EXPECT_FALSE(flagWhileAsked);
  EXPECT_TRUE(backend().TraysPresent().empty());
  EXPECT_FALSE(tray->Hide());
  EXPECT_FALSE(tray->Intercepting());
}

TEST_F(TrayIcons, AHintBecomesTheTooltipAlsoWhileShown) {
  tray->SetHint("Quorvel");
  tray->SetVisible(true);
  ASSERT_EQ(backend().TraysPresent().size(), 1u);
  EXPECT_EQ(backend().TraysPresent()[0]->hint, "Quorvel");
  // Changing the hint while shown updates the tooltip of the icon already present.
  tray->SetHint("192.0.2.1");
  EXPECT_EQ(backend().TraysPresent()[0]->hint, "192.0.2.1");
}

TEST_F(TrayIcons, TheMenuFollowsThePopupMenuPropertyAndItsDestruction) {
  tray->SetVisible(true);
  auto* other = new TPopupMenu(form);
  other->SetName("Menu2");
  tray->SetPopupMenu(other);
  EXPECT_EQ(backend().TraysPresent()[0]->menu, backend().Menu("Menu2"));
  // Destroying the menu clears PopupMenu and also the menu held by the shown icon.
  form->DestroyComponent(other);
  EXPECT_EQ(tray->PopupMenu(), nullptr) << "the icon let go of the destroyed menu";
  EXPECT_EQ(backend().TraysPresent()[0]->menu, nullptr);
  // RightPress opens the menu under imMouseDown, but with no menu nothing pops up.
  backend().TrayActivate(ui::TrayActivation::RightPress);  // ShowMenu without a menu does nothing
  EXPECT_EQ(Popups(), 0);
}

TEST_F(TrayIcons, ARefusedAddIsAnErrorAndTheFlagKeepsItsNewValue) {
  backend().refuseTrayAdd = true;
  try {
    tray->SetVisible(true);
    FAIL();
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Cannot Create System Shell Notification Icon");
  }
  // Visible already took its new value before the desktop refused, so it stays true, yet no
  // interception starts.
  EXPECT_TRUE(tray->Visible());
  EXPECT_FALSE(tray->Intercepting());
}

TEST_F(TrayIcons, ASecondAddWhileTheIconIsThereIsRefused) {
  tray->SetVisible(true);
  EXPECT_THROW(tray->SetVisible(true), EOutOfResources);
  EXPECT_EQ(backend().TraysPresent().size(), 1u);
  // The refused second add leaves one icon, and the backend log holds a single add.
  EXPECT_EQ(LogCount("tray add"), 1);
}

TEST_F(TrayIcons, RemovingAnIconThatIsNotThereIsRefused) {
  try {
    tray->SetVisible(false);
    FAIL();
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Cannot Remove System Shell Notification Icon");
  }
  EXPECT_FALSE(tray->Visible());
  // The refused removal leaves Hide true, unlike a successful hide, which clears it.
  EXPECT_TRUE(tray->Hide()) << "left as it was";
}

TEST_F(TrayIcons, ARefusedDeleteIsAnErrorAndTheInterceptionStays) {
  tray->SetVisible(true);
  backend().refuseTrayRemove = true;
  try {
    tray->SetVisible(false);
    FAIL();
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Cannot Remove System Shell Notification Icon");
  }
  // Visible is false even though the icon is still present. Hide and interception stay as they
  // were while shown.
  EXPECT_FALSE(tray->Visible());
  EXPECT_TRUE(tray->Hide());
  EXPECT_TRUE(tray->Intercepting());
  EXPECT_EQ(backend().TraysPresent().size(), 1u);
  backend().TrayActivate(ui::TrayActivation::LeftPress);
  // The icon is still present, so under imMouseDown its left press still opens the menu.
  EXPECT_EQ(Popups(), 1) << "the icon the desktop kept still reports";
}

struct MouseCase {
  const char* name;
  ui::TrayActivation activation;
  // Compared with what MouseMessageOf returns for the activation.
  unsigned message;  // the mouse message it stands for
  int popups;
  int restores;
};

class MouseMessages : public TrayIcons, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseMessages, PressesOpenTheMenuAndDoubleClicksRestore) {
  // MouseMessageOf is static, so the mapping is checked without an icon.
  EXPECT_EQ(TTrayIcon::MouseMessageOf(GetParam().activation), GetParam().message);
  // Uses the fixture's settings: each press opens the menu (imMouseDown) and each double-click
  // restores (imDoubleClick).
  tray->SetVisible(true);
  backend().TrayActivate(GetParam().activation);
  EXPECT_EQ(Popups(), GetParam().popups);
  EXPECT_EQ(restores, GetParam().restores);
}

using ui::TrayActivation;
INSTANTIATE_TEST_SUITE_P(
    ProgramSettings, MouseMessages,
    ::testing::Values(MouseCase{"move", TrayActivation::Move, 512, 0, 0},
                      MouseCase{"left_press", TrayActivation::LeftPress, 513, 1, 0},
                      MouseCase{"left_release", TrayActivation::LeftRelease, 514, 0, 0},
                      MouseCase{"left_double_click", TrayActivation::LeftDoubleClick, 515, 0, 1},
                      MouseCase{"right_press", TrayActivation::RightPress, 516, 1, 0},
                      MouseCase{"right_release", TrayActivation::RightRelease, 517, 0, 0},
                      MouseCase{"right_double_click", TrayActivation::RightDoubleClick, 518, 0, 1},
                      MouseCase{"middle_press", TrayActivation::MiddlePress, 519, 1, 0},
                      MouseCase{"middle_release", TrayActivation::MiddleRelease, 520, 0, 0},
                      MouseCase{"middle_double_click", TrayActivation::MiddleDoubleClick, 521, 0, 1},
                      MouseCase{"context_request", TrayActivation::ContextRequest, 516, 1, 0}),
    [](const ::testing::TestParamInfo<MouseCase>& tested) { return std::string(tested.param.name); });

TEST_F(TrayIcons, AContextRequestIsARightClickAsAWhole) {
  // Set to imRightClickUp so that only a release opens the menu. A context request still counts as
  // a press followed by a release.
  tray->SetPopupMenuOn(imRightClickUp);
  tray->SetVisible(true);
  int clicks = 0;
  tray->OnClick = [&](TObject*) { ++clicks; };
  backend().TrayActivate(ui::TrayActivation::ContextRequest);
  EXPECT_EQ(Popups(), 1) << "the release after the press";
  // OnClick fires once for the whole context request.
  EXPECT_EQ(clicks, 1);
}

struct GestureCase {
  const char* name;
  TTrayIconMessage gesture;
  int popups;  // after: left press, release, double-click, release; right press, release; a move
};

class Gestures : public TrayIcons, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(Gestures, SelectWhichMouseMessagesTriggerTheAction) {
  tray->SetPopupMenuOn(GetParam().gesture);
  // RestoreOn is set to imNone so double-clicks restore nothing; only the menu reacts.
  tray->SetRestoreOn(imNone);
  tray->SetVisible(true);
  for (TrayActivation activation :
       {TrayActivation::LeftPress, TrayActivation::LeftRelease, TrayActivation::LeftDoubleClick,
        TrayActivation::LeftRelease, TrayActivation::RightPress, TrayActivation::RightRelease,
        TrayActivation::Move})
    backend().TrayActivate(activation);
  // For example, imMouseDown counts the two presses (left and right), giving 2. imClick and
  // imMouseUp count all three releases, giving 3. imLeftClickUp counts only the two left releases.
  EXPECT_EQ(Popups(), GetParam().popups);
  EXPECT_EQ(restores, 0);
}

INSTANTIATE_TEST_SUITE_P(
    All, Gestures,
    ::testing::Values(GestureCase{"click", imClick, 3}, GestureCase{"double_click", imDoubleClick, 1},
                      GestureCase{"mouse_down", imMouseDown, 2}, GestureCase{"mouse_up", imMouseUp, 3},
                      GestureCase{"left_click_up", imLeftClickUp, 2},
                      GestureCase{"left_double_click", imLeftDoubleClick, 1},
                      GestureCase{"right_click_up", imRightClickUp, 1},
                      GestureCase{"right_double_click", imRightDoubleClick, 0},
                      GestureCase{"none", imNone, 0}),
    [](const ::testing::TestParamInfo<GestureCase>& tested) { return std::string(tested.param.name); });

TEST_F(TrayIcons, ShowMenuOpensTheMenuAtTheCursorAfterBringingTheActiveFormForward) {
  form->Show();
  // Cleared first, so a later foreground name can only come from ShowMenu.
  backend().foreground.clear();
  backend().cursor = {1106, 784};
  // ShowMenu is called directly, so the icon need not be visible.
  tray->ShowMenu();
  const headless::MenuRecord* menu = backend().Menu("Menu1");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popups.size(), 1u);
  EXPECT_EQ(menu->popups[0].at, (TPoint{1106, 784}));
  // Each item is recorded with its caption and enabled state; Item2 was disabled in the layout.
  EXPECT_EQ(menu->popups[0].items,
            (std::vector<std::pair<std::string, bool>>{{"Exit", true}, {"IP: 0.0.0.0", false}}));
  EXPECT_EQ(backend().foreground, "Form1");
}

TEST_F(TrayIcons, RestoreShowsTheTaskbarWindowInFrontAndLeavesTheFormAlone) {
  tray->SetVisible(true);
  tray->Restore();
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Restored);
  // The application's taskbar window comes to the front. The form stays hidden and the icon stays
  // present.
  EXPECT_EQ(backend().foreground, "app");
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(backend().TraysPresent().size(), 1u);
  EXPECT_EQ(restores, 1);
}

TEST_F(TrayIcons, MinimizeMinimisesTheApplicationAndHidesTheTaskbarWindow) {
  // Restore first, so the Minimize below starts from a restored window.
  tray->Restore();
  tray->Minimize();
  EXPECT_TRUE(Application->Minimized());
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
  EXPECT_EQ(minimizes, 1);
  // A later Restore clears the application's minimised state.
  tray->Restore();
  EXPECT_FALSE(Application->Minimized());
}

TEST_F(TrayIcons, WhileShownTheySeeTheApplicationsSystemCommandsWithoutConsumingThem) {
  std::vector<std::uintptr_t> seenAfter;
  int dummy = 0;
  tray->SetVisible(true);
  // Added after the icon is shown, so this hook sees each system command only after the icon has
  // handled it. Returning false leaves the message unconsumed.
  Application->HookMainWindow(&dummy, [&](TMessage& message) {
    if (message.msg == qv::WM_SYSCOMMAND) seenAfter.push_back(message.wParam);
    return false;
  });
  backend().RestoreEntry();
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Restored);
  backend().MinimizeEntry();
  EXPECT_EQ(minimizes, 1);
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
  // A system command the icon does not handle reaches the hook unchanged.
  TMessage other{qv::WM_SYSCOMMAND, qv::SC_CLOSE + 1, 0, 0};
  Application->AppWindowProc(other);
  EXPECT_EQ(seenAfter, (std::vector<std::uintptr_t>{qv::SC_RESTORE, qv::SC_MINIMIZE, qv::SC_CLOSE + 1}));
  Application->UnhookMainWindow(&dummy);

  // Hiding ends the interception, so the next minimise entry no longer fires OnMinimize.
  tray->SetVisible(false);
  backend().MinimizeEntry();
  EXPECT_EQ(minimizes, 1) << "no interception without the icon";
}

TEST_F(TrayIcons, ConsentToTheEndOfTheSessionAndRemoveTheirIcon) {
  tray->SetVisible(true);
  int answers = 0;
  int dummy = 0;
  Application->HookMainWindow(&dummy, [&](TMessage& message) {
    // Counts only end-session messages with wParam 1, the confirmed end.
    if (message.msg == qv::WM_ENDSESSION && message.wParam == 1) ++answers;
    return false;
  });
  // The icon agrees to end the session, removes its icon, clears Visible and stops intercepting;
  // the application is then terminated.
  EXPECT_TRUE(backend().EndSession()) << "the icon consents";
  EXPECT_EQ(answers, 1) << "everyone consented, so the end was confirmed";
  EXPECT_TRUE(backend().TraysPresent().empty());
  EXPECT_FALSE(tray->Visible());
  EXPECT_FALSE(tray->Intercepting());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TrayIcons, ACancelledEndOfTheSessionLeavesTheIconAndTheLoop) {
  tray->SetVisible(true);
  int refuser = 0;
  Application->AllocateMessageWindow(&refuser, [](TMessage& message) {
    // A result of 0 answers the query with a refusal, which cancels the end of the session.
    if (message.msg == qv::WM_QUERYENDSESSION) message.result = 0;
  });
  EXPECT_FALSE(backend().EndSession());
  // Removed before the checks so that the refusing window does not remain for later steps.
  Application->DeallocateMessageWindow(&refuser);
  EXPECT_EQ(backend().TraysPresent().size(), 1u);
  EXPECT_TRUE(tray->Intercepting());
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(TrayIcons, DestructionTakesTheIconAwayEvenWhenTheDesktopRefusedAndEndsTheInterception) {
  auto* shown = new TTrayIcon(Application);
  shown->OnMinimize = [this](TObject*) { ++minimizes; };
  shown->SetVisible(true);
  // The removal is refused, so the shown icon stays on the desktop while its Visible flag is
  // false.
  backend().refuseTrayRemove = true;
  EXPECT_THROW(shown->SetVisible(false), EOutOfResources);
  auto* hidden = new TTrayIcon(Application);
  // Clearing the log lets the checks see only what destruction does.
  backend().log.clear();
  Application->DestroyComponent(hidden);
  EXPECT_TRUE(backend().log.empty()) << "no icon, nothing to take away";
  // Destruction removes the icon even though refuseTrayRemove is still set.
  Application->DestroyComponent(shown);
  EXPECT_EQ(backend().log, (std::vector<std::string>{"tray remove"}));
  EXPECT_TRUE(backend().TraysPresent().empty());
  // The destroyed icon no longer intercepts, so minimising fires no event.
  backend().MinimizeEntry();
  EXPECT_EQ(minimizes, 0);
}

}  // namespace
