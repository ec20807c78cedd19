// The notification-area icon: its settings, showing and hiding through the shell, the mouse
// messages, ShowMenu, Restore, Minimize, the interception of the application's messages, the end
// of the session and destruction.
#include "UiTestSupport.h"

namespace {

class TrayIcons : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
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
    tray->OnRestore = [this](TObject*) { ++restores; };
    tray->OnMinimize = [this](TObject*) { ++minimizes; };
  }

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
  EXPECT_FALSE(plain->Animate()) << "no image list, no animation";
  EXPECT_TRUE(backend().shellIcons.empty());
  EXPECT_FALSE(plain->Intercepting());
  EXPECT_NE(plain->Id(), tray->Id());
}

TEST_F(TrayIcons, ShowingAddsTheApplicationsIconWithTheCallbackMessage) {
  tray->SetHide(false);
  bool flagWhileAsked = false;
  backend().duringShellNotify = [&](unsigned, const ui::NotifyIconData&) {
    flagWhileAsked = tray->Visible();
  };
  tray->SetVisible(true);
  EXPECT_TRUE(flagWhileAsked) << "the flag takes its value before the shell is asked";
  ASSERT_EQ(backend().shellIcons.size(), 1u);
  const headless::ShellIconRecord& icon = backend().shellIcons[0];
  EXPECT_EQ(icon.window, tray->Handle());
  EXPECT_EQ(icon.id, tray->Id());
  EXPECT_EQ(icon.callbackMessage, 1025u);
  EXPECT_EQ(icon.flags, ui::NIF_MESSAGE | ui::NIF_ICON) << "no tooltip without a hint";
  EXPECT_EQ(icon.icon, Application->Icon());
  EXPECT_TRUE(tray->Hide());
  EXPECT_TRUE(tray->Intercepting());

  backend().duringShellNotify = [&](unsigned, const ui::NotifyIconData&) {
    flagWhileAsked = tray->Visible();
  };
  tray->SetVisible(false);
  EXPECT_FALSE(flagWhileAsked);
  EXPECT_TRUE(backend().shellIcons.empty());
  EXPECT_FALSE(tray->Hide());
  EXPECT_FALSE(tray->Intercepting());
}

TEST_F(TrayIcons, AHintBecomesTheTooltip) {
  tray->SetHint("Quorvel");
  tray->SetVisible(true);
  ASSERT_EQ(backend().shellIcons.size(), 1u);
  EXPECT_EQ(backend().shellIcons[0].flags, ui::NIF_MESSAGE | ui::NIF_ICON | ui::NIF_TIP);
  EXPECT_EQ(backend().shellIcons[0].tip, "Quorvel");
}

TEST_F(TrayIcons, ARefusedAddIsAnErrorAndTheFlagKeepsItsNewValue) {
  backend().shellRefusesAdd = true;
  try {
    tray->SetVisible(true);
    FAIL();
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Cannot Create System Shell Notification Icon");
  }
  EXPECT_TRUE(tray->Visible());
  EXPECT_FALSE(tray->Intercepting());
}

TEST_F(TrayIcons, ARefusedDeleteIsAnErrorAndTheInterceptionStays) {
  tray->SetVisible(true);
  backend().shellRefusesDelete = true;
  try {
    tray->SetVisible(false);
    FAIL();
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Cannot Remove System Shell Notification Icon");
  }
  EXPECT_FALSE(tray->Visible());
  EXPECT_TRUE(tray->Hide());
  EXPECT_TRUE(tray->Intercepting());
  EXPECT_EQ(backend().shellIcons.size(), 1u);
}

struct MouseCase {
  unsigned message;
  int popups;
  int restores;
};

class MouseMessages : public TrayIcons, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseMessages, PressesOpenTheMenuAndDoubleClicksRestore) {
  tray->SetVisible(true);
  backend().ShellMouse(GetParam().message);
  EXPECT_EQ(Popups(), GetParam().popups);
  EXPECT_EQ(restores, GetParam().restores);
}

INSTANTIATE_TEST_SUITE_P(ProgramSettings, MouseMessages,
                         ::testing::Values(MouseCase{512, 0, 0}, MouseCase{513, 1, 0}, MouseCase{514, 0, 0},
                                           MouseCase{515, 0, 1}, MouseCase{516, 1, 0}, MouseCase{517, 0, 0},
                                           MouseCase{518, 0, 1}, MouseCase{519, 1, 0}, MouseCase{520, 0, 0},
                                           MouseCase{521, 0, 1}),
                         [](const ::testing::TestParamInfo<MouseCase>& testCase) {
                           return std::to_string(testCase.param.message);
                         });

struct GestureCase {
  const char* name;
  TTrayIconMessage gesture;
  int popups;  // after: left press, release, double-click, release; right press, release; a move
};

class Gestures : public TrayIcons, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(Gestures, SelectWhichMouseMessagesTriggerTheAction) {
  tray->SetPopupMenuOn(GetParam().gesture);
  tray->SetRestoreOn(imNone);
  tray->SetVisible(true);
  for (unsigned message : {513u, 514u, 515u, 514u, 516u, 517u, 512u}) backend().ShellMouse(message);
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
    [](const ::testing::TestParamInfo<GestureCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(TrayIcons, ShowMenuOpensTheMenuAtTheCursorAfterBringingTheActiveFormForward) {
  form->Show();
  backend().foreground.clear();
  backend().cursor = {1106, 784};
  tray->ShowMenu();
  const headless::MenuRecord* menu = backend().Menu("Menu1");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popups.size(), 1u);
  EXPECT_EQ(menu->popups[0].at, (TPoint{1106, 784}));
  EXPECT_EQ(menu->popups[0].items,
            (std::vector<std::pair<std::string, bool>>{{"Exit", true}, {"IP: 0.0.0.0", false}}));
  EXPECT_EQ(backend().foreground, "Form1");
}

TEST_F(TrayIcons, RestoreShowsTheTaskbarWindowInFrontAndLeavesTheFormAlone) {
  tray->SetVisible(true);
  tray->Restore();
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Restored);
  EXPECT_EQ(backend().foreground, "app");
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(backend().shellIcons.size(), 1u);
  EXPECT_EQ(restores, 1);
}

TEST_F(TrayIcons, MinimizeMinimisesTheApplicationAndHidesTheTaskbarWindow) {
  tray->Restore();
  tray->Minimize();
  EXPECT_TRUE(Application->Minimized());
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
  EXPECT_EQ(minimizes, 1);
  tray->Restore();
  EXPECT_FALSE(Application->Minimized());
}

TEST_F(TrayIcons, WhileShownTheySeeTheApplicationsSystemCommandsWithoutConsumingThem) {
  std::vector<std::uintptr_t> seenAfter;
  int dummy = 0;
  tray->SetVisible(true);
  Application->HookMainWindow(&dummy, [&](TMessage& message) {
    if (message.msg == WM_SYSCOMMAND) seenAfter.push_back(message.wParam);
    return false;
  });
  backend().SendToAppWindow({WM_SYSCOMMAND, SC_RESTORE, 0, 0});
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Restored);
  backend().SendToAppWindow({WM_SYSCOMMAND, SC_MINIMIZE, 0, 0});
  EXPECT_EQ(minimizes, 1);
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
  backend().SendToAppWindow({WM_SYSCOMMAND, SC_CLOSE + 1, 0, 0});
  EXPECT_EQ(seenAfter, (std::vector<std::uintptr_t>{SC_RESTORE, SC_MINIMIZE, SC_CLOSE + 1}));
  Application->UnhookMainWindow(&dummy);

  tray->SetVisible(false);
  backend().SendToAppWindow({WM_SYSCOMMAND, SC_MINIMIZE, 0, 0});
  EXPECT_EQ(minimizes, 1) << "no interception without the icon";
}

TEST_F(TrayIcons, ConsentToTheEndOfTheSessionAndRemoveTheirIcon) {
  tray->SetVisible(true);
  int answers = 0;
  int dummy = 0;
  Application->HookMainWindow(&dummy, [&](TMessage& message) {
    if (message.msg == WM_ENDSESSION && message.wParam == 1) ++answers;
    return false;
  });
  backend().EndSession();
  EXPECT_EQ(answers, 1) << "everyone consented, so the end was confirmed";
  EXPECT_TRUE(backend().shellIcons.empty());
  EXPECT_FALSE(tray->Intercepting());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TrayIcons, DestructionAsksTheShellToDeleteTheIconEvenWhenNoneIsShownAndEndsTheInterception) {
  auto* shown = new TTrayIcon(Application);
  shown->OnMinimize = [this](TObject*) { ++minimizes; };
  shown->SetVisible(true);
  const std::string deleted = "shell delete " + std::to_string(shown->Id());
  auto* hidden = new TTrayIcon(Application);
  const std::string refused = "shell delete " + std::to_string(hidden->Id()) + " refused";
  Application->DestroyComponent(hidden);
  EXPECT_EQ(LogCount(refused), 1);
  Application->DestroyComponent(shown);
  EXPECT_EQ(LogCount(deleted), 1);
  EXPECT_TRUE(backend().shellIcons.empty());
  backend().SendToAppWindow({WM_SYSCOMMAND, SC_MINIMIZE, 0, 0});
  EXPECT_EQ(minimizes, 0);
}

}  // namespace
