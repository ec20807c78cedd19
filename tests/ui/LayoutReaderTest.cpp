// Reading a layout: its text, the order of creation, references, Loaded and the creation event,
// and the errors for what a layout must not name.
#include "LayoutClasses.h"
#include "LayoutText.h"
#include "UiTestSupport.h"

namespace {

// Function-local static so every test shares one journal; the fixture's SetUp clears it, so each
// test sees only its own entries.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// A component that notes its loading and destruction, and refers to another one.
class TProbe : public TComponent {
 public:
  explicit TProbe(TComponent* owner) : TComponent(owner) {}
  // Records the name at destruction, so a test can tell that the owner destroyed a probe made
  // before a layout error.
  ~TProbe() override { Journal().push_back("destroyed " + Name()); }
  void SetPartner(TComponent* partner) { partner_ = partner; }
  TComponent* Partner() const { return partner_; }
  void SetNote(std::string note) { note_ = std::move(note); }
  const std::string& Note() const { return note_; }
  // Records the partner's name when one is set. The entry shows whether references were resolved
  // before Loaded ran.
  void Loaded() override {
    Journal().push_back("loaded " + Name() + (partner_ ? " with " + partner_->Name() : ""));
  }

 private:
  TComponent* partner_ = nullptr;
  std::string note_;
};

// The static initialiser runs its lambda once per process, so TProbe is registered only once even
// though SetUp calls this before every test.
void RegisterProbe() {
  static const bool once = [] {
    TLayoutClass probe = TLayoutClass::Of<TProbe>("TProbe");
    // Partner is declared as a reference property, so the layout value names another component
    // rather than giving text. Note is a plain text property.
    probe.Property("Partner", layout::ReferenceProperty(&TProbe::SetPartner))
        .Property("Note", layout::TextProperty(&TProbe::SetNote));
    RegisterLayoutClass(std::move(probe));
    return true;
  }();
  (void)once;
}

class LayoutReader : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    RegisterProbe();
    // Clearing comes after registration so that each test starts with an empty journal.
    Journal().clear();
  }
};

TEST_F(LayoutReader, CreatesComponentsInLayoutOrderOwnedByTheFormAndBindsFields) {
  TLabel* label = nullptr;
  TMenuItem* second = nullptr;
  TLayoutBindings bindings("TTestForm");
  // Bindings tie layout names to the test's pointers; after reading, label and second point at the
  // created Label1 and Item2.
  bindings.Field("Label1", label).Field("Item2", second);
  TTestForm* form = MakeForm(R"(object Form1: TTestForm
  object Label1: TLabel
    Caption = 'it''s'
  end
  object Menu1: TPopupMenu
    object Item1: TMenuItem
      Caption = 'one'
    end
    object Item2: TMenuItem
      Caption = 'two' + ' halves'
      Enabled = False
    end
  end
  object Timer1: TTimer
    Interval = 250
  end
end
)",
                             bindings);
  EXPECT_EQ(form->Name(), "Form1");
  std::vector<std::string> names;
  for (int i = 0; i < form->ComponentCount(); ++i) names.push_back(form->Components(i)->Name());
  // The form owns every component, the nested menu items included, in depth-first layout order:
  // Item1 and Item2 come right after their menu Menu1, before Timer1.
  EXPECT_EQ(names, (std::vector<std::string>{"Label1", "Menu1", "Item1", "Item2", "Timer1"}));
  ASSERT_NE(label, nullptr);
  // A doubled quote inside a text reads as one quote, so 'it''s' becomes it's.
  EXPECT_EQ(label->Caption(), "it's");
  EXPECT_EQ(label->Parent(), form);
  ASSERT_NE(second, nullptr);
  // Two texts joined with + are concatenated: 'two' + ' halves' gives "two halves".
  EXPECT_EQ(second->Caption(), "two halves");
  EXPECT_FALSE(second->Enabled());
  auto* menu = dynamic_cast<TPopupMenu*>(form->FindComponent("Menu1"));
  ASSERT_NE(menu, nullptr);
  // Items nested in a TPopupMenu also become its menu items, in layout order.
  ASSERT_EQ(menu->Count(), 2);
  EXPECT_EQ(menu->Items(0)->Name(), "Item1");
  EXPECT_EQ(menu->Items(1), second);
  EXPECT_EQ(dynamic_cast<TTimer*>(form->FindComponent("Timer1"))->Interval(), 250u);
}

TEST_F(LayoutReader, KeepsTheBytesOfTextsAsTheyStand) {
  TLabel* label = nullptr;
  TLayoutBindings bindings("TTestForm");
  bindings.Field("Label1", label);
  // The literal is split after the escapes because a following 'e' is a hex digit and would
  // otherwise extend the \xA1 escape.
  MakeForm(
      "object Form1: TTestForm\n  object Label1: TLabel\n    Caption = 'Va\xC5\xA1"
      "e IP:'\n  end\nend\n",
      bindings);
  ASSERT_NE(label, nullptr);
  // The caption must equal the same bytes, unchanged by reading.
  EXPECT_EQ(label->Caption(),
            "Va\xC5\xA1"
            "e IP:");
}

TEST_F(LayoutReader, ResolvesReferencesOnceEveryComponentExistsThenLoadsThenRunsTheCreationEvent) {
  TLayoutBindings bindings("TTestForm");
  bindings.Handler("FormCreate", [](TObject*) { Journal().push_back("created"); });
  // First refers to Second before Second exists, so references can only be resolved after all
  // components are created.
  MakeForm(R"(object Form1: TTestForm
  OnCreate = FormCreate
  object First: TProbe
    Partner = Second
  end
  object Second: TProbe
    Partner = First
  end
end
)",
           bindings);
  // Each probe is loaded with its partner already set, in creation order, and the creation event
  // runs last.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"loaded First with Second", "loaded Second with First", "created"}));
}

TEST_F(LayoutReader, ACreationEventThatFailsIsShownAndTheFormIsStillBuilt) {
  TLayoutBindings bindings("TTestForm");
  bindings.Handler("FormCreate", [](TObject*) { throw Exception("lookup failed"); });
  TTestForm* form = MakeForm("object Form1: TTestForm\n  OnCreate = FormCreate\nend\n", bindings);
  // The exception does not reach the caller; it is shown in one message box, with a full stop
  // added to its text.
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].text, "lookup failed.");
  EXPECT_TRUE(form->HandleAllocated());
}

TEST_F(LayoutReader, BindsEventsToTheFormsHandlersByName) {
  int clicks = 0;
  TButton* button = nullptr;
  TLayoutBindings bindings("TTestForm");
  bindings.Field("Button1", button).Handler("Button1Click", [&](TObject* sender) {
    // The handler receives the component that raised the event as sender.
    EXPECT_EQ(sender, button);
    ++clicks;
  });
  MakeForm("object Form1: TTestForm\n object Button1: TButton\n  OnClick = Button1Click\n end\nend\n",
           bindings);
  ASSERT_NE(button, nullptr);
  button->Click();
  EXPECT_EQ(clicks, 1);
}

struct BadLayout {
  const char* name;
  const char* text;
  // Compared for exact equality, so it must match the whole exception text.
  const char* error;  // the whole message
};

class LayoutErrors : public LayoutReader, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(LayoutErrors, AreExceptionsNamingTheLine) {
  TLabel* label = nullptr;
  TLayoutBindings bindings("TTestForm");
  // Label1 is bound as a TLabel and Known is a real handler, so the field_of_other_class and
  // unknown_handler cases fail only on the name they test.
  bindings.Field("Label1", label).Handler("Known", [](TObject*) {});
  try {
    MakeForm(GetParam().text, bindings);
    // Reached only if reading did not throw; any exception other than Exception escapes the test
    // and fails it as well.
    FAIL() << "the layout was accepted";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutErrors,
    ::testing::Values(
        BadLayout{"unknown_class", "object Form1: TTestForm\n  object X1: TGadget\n  end\nend\n",
                  "Form layout, line 2: unknown class TGadget"},
        BadLayout{"unknown_property",
                  "object Form1: TTestForm\n  object L: TLabel\n    Colour = 1\n  end\nend\n",
                  "Form layout, line 3: TLabel has no property Colour"},
        BadLayout{"unknown_form_property", "object Form1: TTestForm\n  Wobble = True\nend\n",
                  "Form layout, line 2: TTestForm has no property Wobble"},
        BadLayout{"unknown_handler", "object Form1: TTestForm\n  OnCreate = Unknown\nend\n",
                  "Form layout, line 2: TTestForm has no handler Unknown"},
        BadLayout{"unknown_reference",
                  "object Form1: TTestForm\n  object T: TTrayIcon\n    PopupMenu = Nowhere\n  end\nend\n",
                  "Form layout, line 3: unknown component Nowhere"},
        BadLayout{"reference_of_wrong_class",
                  "object Form1: TTestForm\n  object T: TTrayIcon\n    PopupMenu = L\n  end\n  object L: "
                  "TLabel\n  end\nend\n",
                  "Form layout, line 3: L is of the wrong class"},
        BadLayout{"text_for_a_number", "object Form1: TTestForm\n  Left = '12'\nend\n",
                  "Form layout, line 2: a number is expected, not a text"},
        BadLayout{"not_a_boolean", "object Form1: TTestForm\n  Visible = Yes\nend\n",
                  "Form layout, line 2: True or False is expected, not Yes"},
        BadLayout{"unknown_value", "object Form1: TTestForm\n  BorderStyle = bsRound\nend\n",
                  "Form layout, line 2: unknown value bsRound"},
        BadLayout{"unknown_set_member", "object Form1: TTestForm\n  BorderIcons = [biClose]\nend\n",
                  "Form layout, line 2: unknown set member biClose"},
        BadLayout{"unterminated_text", "object Form1: TTestForm\n  Caption = 'open\nend\n",
                  "Form layout, line 2: unterminated text"},
        BadLayout{"missing_end", "object Form1: TTestForm\n  Left = 1\n",
                  "Form layout, line 3: \"end\" of Form1 is missing"},
        BadLayout{"other_form_class", "object Form1: TForm9\nend\n",
                  "Form layout, line 1: the layout is of TForm9, not TTestForm"},
        BadLayout{"same_name_twice",
                  "object Form1: TTestForm\n  object A: TTimer\n  end\n  object A: TTimer\n  end\nend\n",
                  "Form layout, line 4: a second component named A"},
        BadLayout{"field_of_other_class", "object Form1: TTestForm\n  object Label1: TButton\n  end\nend\n",
                  "Form layout, line 2: field Label1 is not of class TButton"},
        BadLayout{
            "child_not_held",
            "object Form1: TTestForm\n  object L: TLabel\n    object I: TMenuItem\n    end\n  end\nend\n",
            "Form layout, line 3: L cannot hold I"},
        BadLayout{"text_after_the_end", "object Form1: TTestForm\nend\nobject Form2: TTestForm\nend\n",
                  "Form layout, line 3: text after the last \"end\""}),
    [](const ::testing::TestParamInfo<BadLayout>& testCase) { return std::string(testCase.param.name); });

TEST_F(LayoutReader, ComponentsMadeBeforeAnErrorStayWithTheirOwner) {
  TLayoutBindings bindings("TTestForm");
  // Read is called on a form created here, so the test keeps the form after the throw and can
  // inspect it.
  auto* form = new TTestForm(Application);
  EXPECT_THROW(
      form->Read("object Form1: TTestForm\n  object P1: TProbe\n  end\n  object X: TGadget\n  end\nend\n",
                 bindings),
      Exception);
  // P1 was created before the unknown class TGadget stopped reading, and it remains owned by the
  // form.
  EXPECT_EQ(form->ComponentCount(), 1);
  Application->DestroyComponent(form);
  // Destroying the form also destroys P1, as TProbe's destructor journal entry shows.
  EXPECT_EQ(Journal().back(), "destroyed P1");
}

TEST(LayoutText, ReadsNumbersSetsAndNestedObjects) {
  // ParseLayout only builds the object tree, so the made-up classes TA and TB are accepted. The
  // text has no trailing newline.
  const TLayoutObject root = ParseLayout(
      "object A: TA\n  N = -11\n  S = [x, y]\n  E = []\n  Font.Name = 'F'\n  object B: TB\n    end\nend");
  EXPECT_EQ(root.name, "A");
  EXPECT_EQ(root.className, "TA");
  // Font.Name counts as one property with a dotted name, so the total is four.
  ASSERT_EQ(root.properties.size(), 4u);
  EXPECT_EQ(root.properties[0].value.kind, TLayoutValue::Kind::Integer);
  EXPECT_EQ(root.properties[0].value.integer, -11);
  EXPECT_EQ(root.properties[1].value.items, (std::vector<std::string>{"x", "y"}));
  // An empty set reads as an empty item list.
  EXPECT_TRUE(root.properties[2].value.items.empty());
  EXPECT_EQ(root.properties[3].name, "Font.Name");
  EXPECT_EQ(root.properties[3].value.text, "F");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].line, 6);
}

}  // namespace
