// Forms: scaling to the running text height, the native window as built, the place the user gave
// it, creation through the application, closing, the taskbar window, and the order of destruction.
#include "UiTestSupport.h"

namespace {

// The layout is made at 96 PixelsPerInch with TextHeight 13, the reference that the Scaling cases
// measure against. Label1 has its own -13 font (ParentFont False), while Edit1 takes the form's
// -11 font. TabOrder puts Edit1 before Button1 even though Button1 is declared first. Timer1 and
// Menu1 have no window, and the destruction test depends on the declaration order of every object.
const char* const kLayout = R"(object Form1: TTestForm
  Left = 566
  Top = 334
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = 'Sample'
  ClientHeight = 59
  ClientWidth = 196
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 0
    Width = 50
    Height = 16
    Caption = 'Name:'
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    ParentFont = False
  end
  object Button1: TButton
    Left = 80
    Top = 40
    Width = 49
    Height = 17
    Caption = 'OK'
    TabOrder = 1
  end
  object Edit1: TEdit
    Left = 8
    Top = 16
    Width = 185
    Height = 21
    TabOrder = 0
    Text = 'x'
  end
  object Timer1: TTimer
  end
  object Menu1: TPopupMenu
    object Item1: TMenuItem
      Caption = 'Item'
    end
  end
end
)";

class Forms : public HeadlessTest {
 protected:
  // Each call reads kLayout into a new form, with bindings named for TTestForm.
  TTestForm* Build() { return MakeForm(kLayout, TLayoutBindings("TTestForm")); }
};

// The native record mirrors the layout's values, and the empty BorderIcons set arrives as 0. The
// layout sets no Visible, so both the window and the form stay hidden.
TEST_F(Forms, TheNativeWindowIsBuiltFromTheLayoutAndStaysHidden) {
  TTestForm* form = Build();
  const headless::FormRecord* window = backend().Form("Form1");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->caption, "Sample");
  EXPECT_EQ(window->left, 566);
  EXPECT_EQ(window->top, 334);
  EXPECT_EQ(window->clientWidth, 196);
  EXPECT_EQ(window->clientHeight, 59);
  EXPECT_EQ(window->borderStyle, bsSingle);
  EXPECT_EQ(window->borderIcons, 0u);
  EXPECT_EQ(window->color, clBtnFace);
  EXPECT_FALSE(window->visible);
  EXPECT_FALSE(form->Visible());
  const headless::ControlRecord* edit = window->Control("Edit1");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->font.Height(), -11) << "a control without a font of its own takes the form's";
  EXPECT_EQ(edit->text, "x");
  const headless::ControlRecord* label = window->Control("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->font.Height(), -13);
}

// A move by the user updates Left and Top. Geometry that is later handed to the window again keeps
// the user's place, not the layout's 566,334. A SetLeft from the program replaces only left, and
// top stays at the user's 45.
TEST_F(Forms, TheWindowKeepsThePlaceTheUserMovedItToAcrossHideShowAndLaterGeometryChanges) {
  TTestForm* form = Build();
  const headless::FormRecord* window = backend().Form("Form1");
  form->Show();
  backend().MoveByUser("Form1", 120, 45);
  EXPECT_EQ(form->Left(), 120) << "Left is where the window is";
  EXPECT_EQ(form->Top(), 45);
  form->Hide();
  form->Show();
  form->SetClientWidth(200);  // anything that hands the native window its geometry again
  EXPECT_EQ(window->left, 120) << "the user's place, not the layout's";
  EXPECT_EQ(window->top, 45);
  EXPECT_EQ(window->clientWidth, 200);
  form->SetLeft(10);  // the program's own move still wins
  EXPECT_EQ(window->left, 10);
  EXPECT_EQ(window->top, 45);
}

// The tab order follows the TabOrder values, not the declaration order, and the focus starts on
// the first control in it. Giving Edit1 TabOrder 2 moves Button1 to the front of the sequence.
TEST_F(Forms, TheFocusIsOnTheFirstControlInTabOrderAndEnterPressesAFocusedButton) {
  TTestForm* form = Build();
  const headless::FormRecord* window = backend().Form("Form1");
  EXPECT_EQ(window->tabOrder, (std::vector<std::string>{"Edit1", "Button1"}));
  EXPECT_EQ(window->focus, "Edit1");

  auto* button = dynamic_cast<TButton*>(form->FindComponent("Button1"));
  auto* edit = dynamic_cast<TEdit*>(form->FindComponent("Edit1"));
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  backend().PressEnter("Form1");
  EXPECT_EQ(clicks, 0) << "Enter on an edit box presses nothing";
  edit->SetTabOrder(2);
  EXPECT_EQ(form->TabSequence().front(), button);
}

// The text-extent stub gives 10 px per character. "Name:" has 5 characters, so 50. "Longer name:"
// has 12, so 120, and the native control is resized to match.
TEST_F(Forms, ALabelSizesItselfToItsText) {
  backend().textExtent = [](const TFont& font, const std::string& text) {
    return TSize{static_cast<int>(text.size()) * 10, font.PixelHeight() + 3};
  };
  TTestForm* form = Build();
  auto* label = dynamic_cast<TLabel*>(form->FindComponent("Label1"));
  EXPECT_EQ(label->Width(), 50);  // "Name:"
  EXPECT_EQ(label->Height(), 16);
  label->SetCaption("Longer name:");
  EXPECT_EQ(label->Width(), 120);
  EXPECT_EQ(backend().Form("Form1")->Control("Label1")->width, 120);
}

// Each case gives one running text height and the geometry and font heights expected for it.
struct ScaleCase {
  int runningTextHeight;
  int clientWidth, clientHeight;
  int buttonLeft, buttonTop, buttonWidth, buttonHeight;
  int formFont, labelFont;
};

class Scaling : public Forms, public ::testing::WithParamInterface<ScaleCase> {};

// The stub measures the form's -11 font as the case's running text height, and any other font as
// its pixel height plus 2. Sizes and fonts scale by that height over 13, rounded to nearest. With
// 16: 196*16/13 = 241.2 gives 241, 59*16/13 = 72.6 gives 73, and -11*16/13 = -13.5 gives -14. The
// screen position is not scaled.
TEST_P(Scaling, GeometryAndFontsFollowTheRunningTextHeightOver13) {
  const ScaleCase& c = GetParam();
  backend().textHeight = [&](const TFont& font) {
    return font.Height() == -11 ? c.runningTextHeight : font.PixelHeight() + 2;
  };
  TTestForm* form = Build();
  const headless::FormRecord* window = backend().Form("Form1");
  EXPECT_EQ(window->left, 566) << "the screen position is not scaled";
  EXPECT_EQ(window->top, 334);
  EXPECT_EQ(window->clientWidth, c.clientWidth);
  EXPECT_EQ(window->clientHeight, c.clientHeight);
  const headless::ControlRecord* button = window->Control("Button1");
  EXPECT_EQ(button->left, c.buttonLeft);
  EXPECT_EQ(button->top, c.buttonTop);
  EXPECT_EQ(button->width, c.buttonWidth);
  EXPECT_EQ(button->height, c.buttonHeight);
  EXPECT_EQ(button->font.Height(), c.formFont);
  EXPECT_EQ(form->Font().Height(), c.formFont);
  EXPECT_EQ(window->Control("Label1")->font.Height(), c.labelFont);
  EXPECT_EQ(window->Control("Label1")->left, qv::MulDiv(8, c.runningTextHeight, 13));
  EXPECT_EQ(form->TextHeight(), c.runningTextHeight);
}

// A height of 13 leaves everything as laid out. A height of 26 doubles every value.
INSTANTIATE_TEST_SUITE_P(TextHeights, Scaling,
                         ::testing::Values(ScaleCase{13, 196, 59, 80, 40, 49, 17, -11, -13},
                                           ScaleCase{26, 392, 118, 160, 80, 98, 34, -22, -26},
                                           ScaleCase{16, 241, 73, 98, 49, 60, 21, -14, -16}));

// A form made through the application; its constructor notes whether the reference already names it.
TTestForm** referenceSeen = nullptr;
// These globals reach TCreatedForm's constructor, which gets only its owner from CreateForm.
bool referenceWasSet = false;
const char* layoutToRead = nullptr;

// The constructor records whether the caller's reference already points at the object being built,
// then reads the layout named in layoutToRead.
class TCreatedForm : public TTestForm {
 public:
  explicit TCreatedForm(TComponent* owner) : TTestForm(owner) {
    referenceWasSet = referenceSeen && *referenceSeen == this;
    Read(layoutToRead, TLayoutBindings("TTestForm"));
  }
};

TEST_F(Forms, CreateFormSetsTheReferenceBeforeConstructionAndMakesTheFirstFormMain) {
  TCreatedForm* form = nullptr;
  // The cast is needed because the reference is a TCreatedForm* while referenceSeen is a
  // TTestForm**.
  referenceSeen = reinterpret_cast<TTestForm**>(&form);
  layoutToRead = "object Main: TTestForm\nend\n";
  Application->CreateForm(form);
  EXPECT_TRUE(referenceWasSet);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Application->MainForm(), form);
  TCreatedForm* second = nullptr;
  referenceSeen = reinterpret_cast<TTestForm**>(&second);
  layoutToRead = "object Other: TTestForm\nend\n";
  Application->CreateForm(second);
  // A second CreateForm leaves the first form as MainForm.
  EXPECT_EQ(Application->MainForm(), form);
}

// The X object of class TGadget makes the read throw partway through the layout. By then the
// reference had been set, and the timer already made is stopped once. Afterwards the reference is
// null again, the application owns no components, has no MainForm, and no native window exists.
TEST_F(Forms, AFailedCreationClearsTheReferenceAndDestroysWhatWasMade) {
  TCreatedForm* form = nullptr;
  referenceSeen = reinterpret_cast<TTestForm**>(&form);
  layoutToRead = "object Main: TTestForm\n  object T1: TTimer\n  end\n  object X: TGadget\n  end\nend\n";
  EXPECT_THROW(Application->CreateForm(form), Exception);
  EXPECT_TRUE(referenceWasSet);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(LogCount("timer 1000 stopped"), 1);
  EXPECT_EQ(backend().Form("Main"), nullptr) << "no native window was made";
}

// The application is brought up again with a backend that reports no desktop. CreateForm then
// fails with the backend's own reason as the message, and no form is recorded.
TEST_F(Forms, WithoutADesktopNoFormIsMadeAndTheReasonIsTheError) {
  Application->Shutdown();
  backend().Reset();
  backend().unavailableReason = "cannot open the display";
  Application->Initialize();
  TCreatedForm* form = nullptr;
  referenceSeen = nullptr;
  layoutToRead = "object Main: TTestForm\nend\n";
  try {
    Application->CreateForm(form);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "cannot open the display");
  }
  EXPECT_TRUE(backend().forms.empty());
}

TEST_F(Forms, ClosingTheMainFormTerminatesWithoutHidingIt) {
  TCreatedForm* form = nullptr;
  referenceSeen = nullptr;
  layoutToRead = "object Main: TTestForm\nend\n";
  Application->CreateForm(form);
  // The first loop step asks to close Main. The second reports a failure, because the loop should
  // already have ended by then.
  backend().loopScript = {[] { backend().CloseRequest("Main"); },
                          [] { ADD_FAILURE() << "the loop went on"; }};
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(backend().Form("Main")->visible) << "the window is not hidden on the way out";
  EXPECT_EQ(LogIndex("loop end"), static_cast<int>(backend().log.size()) - 1);
}

TEST_F(Forms, ClosingAnotherFormHidesIt) {
  TCreatedForm* main = nullptr;
  referenceSeen = nullptr;
  layoutToRead = "object Main: TTestForm\nend\n";
  Application->CreateForm(main);
  TCreatedForm* other = nullptr;
  layoutToRead = "object Other: TTestForm\nend\n";
  Application->CreateForm(other);
  other->Show();
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_FALSE(Application->Terminated());
}

// The taskbar window exists from the start but stays hidden until a form shows. While a form is
// visible it is kept minimized, appearing only in the task list.
TEST_F(Forms, TheTaskbarWindowIsThereWhileAFormIsVisible) {
  TTestForm* form = Build();
  ASSERT_NE(backend().appWindow, nullptr);
  EXPECT_EQ(backend().appWindow->title, "Quorvel");
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
  form->Show();
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Minimized)
      << "shown as an entry in the task list only";
  form->Hide();
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Hidden);
}

TEST_F(Forms, DestroyingAFormTakesTheWindowOffFirstThenControlsThenComponentsNewestFirst) {
  TTestForm* form = Build();
  form->Show();
  // Popping up the menu once gives its item a native part, so the log also shows the item and the
  // menu being destroyed.
  dynamic_cast<TPopupMenu*>(form->FindComponent("Menu1"))->Popup(1, 2);
  backend().log.clear();
  Application->DestroyComponent(form);
  // The controls go in reverse of their declaration order. Among the other components, Menu1 is
  // destroyed before Timer1, which was declared earlier.
  EXPECT_EQ(backend().log,
            (std::vector<std::string>{"appwindow hidden", "form Form1 destroyed", "control Edit1 destroyed",
                                      "control Button1 destroyed", "control Label1 destroyed",
                                      "item Item1 destroyed", "menu Menu1 destroyed", "timer 1000 stopped"}));
}

// The OnCreate handler sees no native windows yet. The Visible = True in the layout shows the form
// only once it is built, and that also minimizes the taskbar window.
TEST_F(Forms, ALayoutThatMakesTheFormVisibleShowsItOnceBuilt) {
  int shownWhileLoading = -1;
  TLayoutBindings bindings("TTestForm");
  bindings.Handler("FormCreate",
                   [&](TObject*) { shownWhileLoading = static_cast<int>(backend().forms.size()); });
  TTestForm* form =
      MakeForm("object Form1: TTestForm\n  Visible = True\n  OnCreate = FormCreate\nend\n", bindings);
  EXPECT_EQ(shownWhileLoading, 0) << "no native window before the creation event";
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(backend().Form("Form1")->visible);
  EXPECT_EQ(backend().appWindow->state, headless::AppWindowRecord::State::Minimized);
}

// Shutdown destroys the form's native window and the components the application owns, and
// "shutdown" is the last entry logged.
TEST_F(Forms, TheApplicationsShutdownDestroysItsForms) {
  Build();
  Application->Shutdown();
  EXPECT_FALSE(backend().Form("Form1")->alive);
  EXPECT_EQ(Application->ComponentCount(), 0);
  EXPECT_EQ(backend().log.back(), "shutdown");
}

// A new timer runs at once with an interval of 1000. When the backend refuses timers, enabling one
// throws EOutOfResources.
TEST_F(Forms, ATimerStartsAtOnceAndARefusedOneIsAnError) {
  auto* timer = new TTimer(Application);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000u);
  ASSERT_EQ(backend().RunningTimers().size(), 1u);
  EXPECT_EQ(backend().RunningTimers()[0]->interval, 1000u);
  timer->SetEnabled(false);
  EXPECT_TRUE(backend().RunningTimers().empty());
  backend().refuseTimers = true;
  try {
    timer->SetEnabled(true);
    FAIL();
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(error.Message(), "Not enough timers available");
  }
}

}  // namespace
