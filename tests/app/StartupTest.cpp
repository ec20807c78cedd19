// Start-up, the main window as it comes up, the ways the program ends, and shutdown.
#include "LayoutClasses.h"
#include "ProgramTestSupport.h"
#include "StderrCapture.h"

namespace {

class Startup : public ProgramTest {};

TEST_F(Startup, ANormalStartShowsTheWindowAsLaidOutWithTheAddressAndNoTrayIcon) {
  FakeModule module("two");
  EXPECT_EQ(Run(), 0);
  const headless::FormRecord& window = Window();
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.caption, "Quorvel");
  EXPECT_EQ(window.left, 566);
  EXPECT_EQ(window.top, 334);
  EXPECT_EQ(window.clientWidth, 196);
  EXPECT_EQ(window.clientHeight, 59);
  EXPECT_EQ(window.borderStyle, bsSingle);
  EXPECT_EQ(window.borderIcons, 0u) << "no window menu, no minimise, maximise or close button";
  EXPECT_EQ(window.color, clBtnFace);
  ASSERT_NE(window.icon, nullptr);
  EXPECT_EQ(window.icon, FindIconResource("MAINICON"));
  EXPECT_EQ(window.icon->width, 32);
  EXPECT_EQ(window.icon->height, 32);

  struct Expected {
    const char* name;
    int left, top, width, height;
    std::string text;
    int fontHeight;
  };
  // A negative font height is the character height, so -13 and -11 are the two fonts' character
  // heights in pixels.
  for (const Expected& e : {Expected{"Label1", 8, 0, 50, 16,
                                     "Va\xC5\xA1"
                                     "e IP:",
                                     -13},
                            Expected{"Button1", 80, 40, 49, 17, "OK", -11},
                            Expected{"Edit1", 8, 16, 185, 21, "192.0.2.1", -11}}) {
    SCOPED_TRACE(e.name);
    const headless::ControlRecord* control = window.Control(e.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->left, e.left);
    EXPECT_EQ(control->top, e.top);
    EXPECT_EQ(control->width, e.width);
    EXPECT_EQ(control->height, e.height);
    EXPECT_EQ(control->text, e.text);
    EXPECT_EQ(control->font.Name(), "MS Sans Serif");
    EXPECT_EQ(control->font.Height(), e.fontHeight);
    EXPECT_EQ(control->font.Color(), clWindowText);
    EXPECT_EQ(control->font.Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(control->font.Style(), 0u);
  }
  EXPECT_EQ(window.tabOrder, (std::vector<std::string>{"Button1", "Edit1"}));
  // Focus starts on Button1, the first control in the tab order.
  EXPECT_EQ(window.focus, "Button1");

  EXPECT_TRUE(backend().TraysPresent().empty());
  EXPECT_FALSE(Form1->TrayIcon1->Visible());
  EXPECT_EQ(Form1->TrayIcon1->PopupMenu(), Form1->PopupMenu1);
  EXPECT_TRUE(Form1->TrayIcon1->Hide());
  EXPECT_EQ(Form1->TrayIcon1->RestoreOn(), imDoubleClick);
  EXPECT_EQ(Form1->TrayIcon1->PopupMenuOn(), imMouseDown);
  EXPECT_EQ(Form1->TrayIcon1->Hint(), "");
  EXPECT_EQ(Form1->IdIPWatch1->HistoryFilename(), "iphist.dat");
  EXPECT_FALSE(Form1->IdIPWatch1->Active());
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->Timer1->Interval(), 1000u);
  ASSERT_EQ(backend().RunningTimers().size(), 1u);
  // The form's single timer is the one running, at the form's 1000 ms interval.
  EXPECT_EQ(backend().RunningTimers()[0]->interval, 1000u);
  EXPECT_EQ(Application->Title(), "Quorvel");
  EXPECT_EQ(Application->MainForm(), Form1);
  EXPECT_TRUE(backend().boxes.empty());
  EXPECT_EQ(module.Calls("gethostbyname"), 1) << "one lookup, in FormCreate";
}

TEST_F(Startup, TheMenuHoldsExitThenTheTwoGreyedInformationItems) {
  FakeModule module("two");
  Run();
  ASSERT_EQ(Form1->PopupMenu1->Count(), 3);
  struct Item {
    TMenuItem* item;
    const char* name;
    const char* caption;
    bool enabled;
  };
  // The IP1 and Hostname1 items stay greyed and keep these captions until the first tick rewrites
  // them.
  for (const Item& e :
       {Item{Form1->Exit1, "Exit1", "Exit", true}, Item{Form1->IP1, "IP1", "IP: 0.0.0.0", false},
        Item{Form1->Hostname1, "Hostname1", "hostname:", false}}) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.item, nullptr);
    EXPECT_EQ(e.item->Name(), e.name);
    EXPECT_EQ(e.item->Caption(), e.caption);
    EXPECT_EQ(e.item->Enabled(), e.enabled);
  }
  EXPECT_EQ(Form1->PopupMenu1->Items(0), Form1->Exit1);
  EXPECT_EQ(Form1->PopupMenu1->Items(1), Form1->IP1);
  EXPECT_EQ(Form1->PopupMenu1->Items(2), Form1->Hostname1);
}

TEST_F(Startup, TheWindowOwnsItsTenComponentsInLayoutOrder) {
  FakeModule module("two");
  Run();
  std::vector<std::string> names;
  for (int i = 0; i < Form1->ComponentCount(); ++i) {
    names.push_back(Form1->Components(i)->Name());
    EXPECT_EQ(Form1->Components(i)->Owner(), Form1);
  }
  // The order in which the components were made. Shutdown destroys them newest first, except the
  // watch component, which goes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Label1", "Button1", "Edit1", "IdIPWatch1", "TrayIcon1",
                                             "Timer1", "PopupMenu1", "Exit1", "IP1", "Hostname1"}));
}

TEST_F(Startup, TheWindowScalesWithTheRunningTextHeight) {
  FakeModule module("two");
  // Every length expected below is twice its value in the unscaled start: the client area goes
  // from 196 by 59 to 392 by 118, and Edit1 from 8, 16, 185, 21 to 16, 32, 370, 42. The left edge
  // stays at 566.
  backend().textHeight = [](const TFont& font) {
    return font.PixelHeight() == 11 ? 26 : font.PixelHeight() * 2;
  };
  Run();
  const headless::FormRecord& window = Window();
  EXPECT_EQ(window.left, 566);
  EXPECT_EQ(window.clientWidth, 392);
  EXPECT_EQ(window.clientHeight, 118);
  const headless::ControlRecord* edit = window.Control("Edit1");
  EXPECT_EQ((std::vector<int>{edit->left, edit->top, edit->width, edit->height, edit->font.Height()}),
            (std::vector<int>{16, 32, 370, 42, -22}));
  EXPECT_EQ(window.Control("Label1")->font.Height(), -26);
}

TEST_F(Startup, AFailingLookupAtStartShowsTheBoxFirstThenTheWindowWithTheNullAddress) {
  FakeModule module("resolve_11001");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].caption, "Quorvel");
  // The box shows the message a failing lookup gives, passed through ErrorBoxText.
  EXPECT_EQ(backend().boxes[0].text, ErrorBoxText(LookupError()));
  EXPECT_EQ(Window().Control("Edit1")->text, "0.0.0.0");
  EXPECT_TRUE(Window().visible);
  const int box = LogIndex("box " + backend().boxes[0].text);
  ASSERT_GE(box, 0);
  // The box is logged before the window is shown.
  EXPECT_LT(box, LogIndex("form Form1 shown"));
}

struct FailedStart {
  const char* name;
  const char* variant;
  bool refuseTimers;
  const char* box;
  bool historyWritten;
};

class FailedStarts : public ProgramTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStarts, ShowOneBoxAndNoWindowAndGiveZero) {
  const FailedStart& c = GetParam();
  SearchOnly search(c.variant);
  backend().refuseTimers = c.refuseTimers;
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].caption, "Quorvel");
  EXPECT_EQ(backend().boxes[0].text, c.box);
  EXPECT_EQ(Form1, nullptr);
  // Components made before the failure are freed again, so the Application owns nothing.
  EXPECT_EQ(Application->ComponentCount(), 0) << "what was made is gone";
  EXPECT_TRUE(backend().forms.empty()) << "no window was ever made";
  EXPECT_EQ(LogIndex("loop"), -1);
  EXPECT_TRUE(backend().RunningTimers().empty());
  EXPECT_EQ(HistoryWritten(), c.historyWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStarts,
    ::testing::Values(FailedStart{"sockets_module_missing", "missing", false,
                                  "wsock32.dll could not be loaded.", false},
                      // The watch component exists when the timer is refused, so it writes its history.
                      FailedStart{"timer_refused", "two", true, "Not enough timers available.", true}),
    [](const ::testing::TestParamInfo<FailedStart>& tested) { return std::string(tested.param.name); });

TEST_F(Startup, WithoutADesktopTheProgramSaysSoAndGivesZero) {
  FakeModule module("two");
  backend().unavailableReason = "cannot open the display: no graphical desktop is available";
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(backend().boxes.size(), 1u);
  // The box shows the backend's reason with a full stop added.
  EXPECT_EQ(backend().boxes[0].text, "cannot open the display: no graphical desktop is available.");
  // The sockets module was never started.
  EXPECT_EQ(module.Calls("WSAStartup"), 0) << "nothing was started";
  EXPECT_EQ(Form1, nullptr);
}

// The ways out: each ends the loop, after which the shutdown routine takes everything down.
struct WayOut {
  const char* name;
  std::function<void()> act;
};

class WaysOut : public ProgramTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOut, EndTheProgramTheSameWay) {
  FakeModule module("two");
  // The third step fails the test if it is ever reached, so each action must end the loop.
  EXPECT_EQ(Run({[] { backend().Click("Form1", "Button1"); }, GetParam().act,
                 [] { ADD_FAILURE() << "the loop went on"; }}),
            0);
  EXPECT_TRUE(Application->Terminated());
  // The loop's end does not write the history; only the shutdown does, and it writes an empty
  // file.
  EXPECT_FALSE(HistoryWritten());
  Application->Shutdown();
  EXPECT_TRUE(backend().TraysPresent().empty()) << "no icon is left in the notification area";
  EXPECT_TRUE(HistoryWritten());
  EXPECT_EQ(FileBytes(scratch.File("iphist.dat")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaysOut,
    ::testing::Values(
        WayOut{"exit_in_the_tray_menu",
               [] {
                 headless::Backend().TrayActivate(ui::TrayActivation::RightPress);
                 headless::Backend().ChooseMenuItem("PopupMenu1", "Exit1");
               }},
        WayOut{"close_request_to_the_window", [] { headless::Backend().CloseRequest("Form1"); }},
        WayOut{"close_from_the_taskbar_entry", [] { headless::Backend().CloseEntry(); }},
        WayOut{"end_of_the_session", [] { headless::Backend().EndSession(); }},
        WayOut{"close_request_of_the_desktop_or_a_signal", [] { headless::Backend().RequestClose(); }}),
    [](const ::testing::TestParamInfo<WayOut>& tested) { return std::string(tested.param.name); });

// A close request (a signal, the desktop) or the end of the session while an error box is open
// ends the program as "Exit" does: the box closes with the loop, the window does not come (back),
// no box follows (what one would say goes to stderr), and the shutdown writes the history. The box
// is the first lookup's, open while the window is still being made, or a tick's.
struct ClosedUnderABox {
  const char* name;
  bool atStart;
  std::function<void()> act;
};

class ClosedUnderABoxes : public ProgramTest, public ::testing::WithParamInterface<ClosedUnderABox> {};

TEST_P(ClosedUnderABoxes, EndTheProgramAsExitDoes) {
  const ClosedUnderABox& c = GetParam();
  FakeModule module("two");
  // Every lookup fails: from the first (the start's) or from the second (the first tick's) on.
  LookupScript::Install(module, c.atStart ? std::vector<LookupScript::Answer>{{"", 11001}}
                                          : std::vector<LookupScript::Answer>{{"192.0.2.1"}, {"", 11001}});
  int closes = 0;
  backend().whileBoxOpen = [&](const headless::BoxRecord&) {
    // The action runs only when the first box opens; closes counts every box opened.
    if (closes++ == 0) c.act();
  };
  std::vector<std::function<void()>> script;
  if (!c.atStart) script.push_back([] { backend().Tick(); });
  script.push_back([] { ADD_FAILURE() << "the loop went on"; });
  EXPECT_EQ(Run(script), 0);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(closes, 1);
  if (c.atStart) {
    EXPECT_EQ(LogIndex("form Form1 shown"), -1) << "the window never came";
  }

  StderrCapture stderrText;
  // This tick's lookup still fails, but the message goes to stderr instead of a box.
  backend().Tick();  // a tick still due as the program ends
  EXPECT_EQ(backend().boxes.size(), 1u) << "no box opens once the program is ending";
  EXPECT_NE(stderrText.Take().find("Socket Error # 11001"), std::string::npos);
  backend().whileBoxOpen = nullptr;
  Application->Shutdown();
  EXPECT_TRUE(HistoryWritten());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedUnderABoxes,
                         ::testing::Values(ClosedUnderABox{"close_request_under_the_start_box", true,
                                                           [] { headless::Backend().RequestClose(); }},
                                           ClosedUnderABox{"end_of_the_session_under_the_start_box", true,
                                                           [] { headless::Backend().EndSession(); }},
                                           ClosedUnderABox{"close_request_under_a_tick_box", false,
                                                           [] { headless::Backend().RequestClose(); }},
                                           ClosedUnderABox{"end_of_the_session_under_a_tick_box", false,
                                                           [] { headless::Backend().EndSession(); }}),
                         [](const ::testing::TestParamInfo<ClosedUnderABox>& tested) {
                           return std::string(tested.param.name);
                         });

TEST_F(Startup, ShutdownTakesTheWindowOffThenItsControlsThenTheComponentsNewestFirstTheWatchLast) {
  FakeModule module("two");
  Run({[] { backend().Click("Form1", "Button1"); },
       [] { backend().TrayActivate(ui::TrayActivation::LeftPress); },
       [] { backend().ChooseMenuItem("PopupMenu1", "Exit1"); }});
  bool historyAtIconRemoval = true;
  int cleanupsAtIconRemoval = -1;
  // Looks at the program's state at the moment the tray icon is removed.
  backend().duringTray = [&](const std::string& operation) {
    if (operation != "remove") return;
    historyAtIconRemoval = HistoryWritten();
    cleanupsAtIconRemoval = module.Calls("WSACleanup");
  };
  backend().log.clear();
  Application->Shutdown();
  // The window is destroyed first, then its controls newest first, then the other components
  // newest first: Hostname1, IP1, Exit1, PopupMenu1, Timer1, TrayIcon1. The watch component goes
  // last and logs nothing.
  EXPECT_EQ(backend().log, (std::vector<std::string>{"form Form1 destroyed", "control Edit1 destroyed",
                                                     "control Button1 destroyed", "control Label1 destroyed",
                                                     "item Hostname1 destroyed", "item IP1 destroyed",
                                                     "item Exit1 destroyed", "menu PopupMenu1 destroyed",
                                                     "timer 1000 stopped", "tray remove", "shutdown"}));
  EXPECT_FALSE(historyAtIconRemoval) << "the watch component goes after the tray icon";
  // WSACleanup has not yet been called when the tray icon is removed.
  EXPECT_EQ(cleanupsAtIconRemoval, 0);
  EXPECT_TRUE(HistoryWritten());
  EXPECT_EQ(module.Calls("WSACleanup"), 1) << "the last watch component freed the stack";
}

TEST_F(Startup, AHistoryFileThatCannotBeWrittenIsReportedAndTheShutdownGoesOn) {
  FakeModule module("two");
  // A folder at the file's path makes creating the file fail.
  std::filesystem::create_directory(scratch.File("iphist.dat"));  // a folder where the file would go
  Run();
  StderrCapture stderrText;
  Application->Shutdown();
  const std::string said = stderrText.Take();
  EXPECT_NE(said.find("Cannot create file iphist.dat"), std::string::npos) << said;
  EXPECT_EQ(module.Calls("WSACleanup"), 1) << "the stack was still freed";
  // The shutdown still ran to its end after the failed write.
  EXPECT_EQ(backend().log.back(), "shutdown");
  EXPECT_EQ(Application->ComponentCount(), 0);
}

}  // namespace
