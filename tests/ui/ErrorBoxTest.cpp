// The error box, the one dispatch that every handler goes through, and ticks that fall due while
// a box is open.
#include <stdexcept>

#include "UiTestSupport.h"

namespace {

// Each case gives a name for gtest, the message passed to ErrorBoxText and the text the box should
// show.
struct DotCase {
  const char* name;
  std::string message;
  std::string shown;
};

// The cases pin the rule to the message's last byte, compared as unsigned against '.': "a/" ends
// in 0x2F, just above '.', and becomes "a/."; "a-" ends in 0x2D, below it, and stays as it is.
// Letters, digits, ':' and the 0xA1 that ends "Va\xC5\xA1" all get a full stop. '.', ')', '!',
// ',', space and "\r\n" do not, and an empty message stays empty.
class ErrorBoxRule : public ::testing::TestWithParam<DotCase> {};

TEST_P(ErrorBoxRule, AppendsAFullStopOnlyAfterBytesAboveTheFullStop) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

// The generator returns each case's own name, so a failing case is reported by that name and not
// by its index.
INSTANTIATE_TEST_SUITE_P(
    LastByte, ErrorBoxRule,
    ::testing::Values(DotCase{"full_stop", "Done.", "Done."}, DotCase{"parenthesis", "(x)", "(x)"},
                      DotCase{"exclamation", "Stop!", "Stop!"}, DotCase{"comma", "a,", "a,"},
                      DotCase{"hyphen", "a-", "a-"}, DotCase{"space", "a ", "a "},
                      DotCase{"line_break", "Socket Error # 1\r\n", "Socket Error # 1\r\n"},
                      DotCase{"slash", "a/", "a/."},
                      DotCase{"letter", "Not enough timers available", "Not enough timers available."},
                      DotCase{"digit", "Error 5", "Error 5."}, DotCase{"colon", "hostname:", "hostname:."},
                      DotCase{"byte_above_7F", "Va\xC5\xA1", "Va\xC5\xA1."}, DotCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<DotCase>& testCase) { return std::string(testCase.param.name); });

class ErrorBox : public HeadlessTest {};

// The text is not given a full stop because it ends in ')'.
TEST_F(ErrorBox, IsCaptionedWithTheTitleAndHasTheStopIconAndOneButton) {
  Application->SetTitle("Some Title");
  Application->ShowException(Exception("List index out of bounds (0)"));
  ASSERT_EQ(backend().boxes.size(), 1u);
  const headless::BoxRecord& box = backend().boxes[0];
  EXPECT_EQ(box.caption, "Some Title");
  EXPECT_EQ(box.text, "List index out of bounds (0)");
  EXPECT_EQ(box.icon, ui::MessageBoxIcon::Stop);
  EXPECT_EQ(box.buttons, ui::MessageBoxButtons::Ok);
}

// The second Dispatch still runs after the first one's exception was turned into a box. That box's
// text gains a full stop because the message ends in a letter.
TEST_F(ErrorBox, DispatchShowsAnExceptionsMessageAndCarriesOn) {
  bool after = false;
  Application->Dispatch([] { throw EOutOfResources("Cannot Create System Shell Notification Icon"); });
  Application->Dispatch([&] { after = true; });
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].text, "Cannot Create System Shell Notification Icon.");
  EXPECT_TRUE(after);
}

// Neither a std::runtime_error nor a thrown int carries a message the box uses. Each still opens a
// box, with the caption "Quorvel" and empty text.
TEST_F(ErrorBox, DispatchShowsAnythingElseAsAnEmptyBox) {
  Application->Dispatch([] { throw std::runtime_error("not one of ours"); });
  Application->Dispatch([] { throw 42; });
  ASSERT_EQ(backend().boxes.size(), 2u);
  for (const auto& box : backend().boxes) {
    EXPECT_EQ(box.caption, "Quorvel");
    EXPECT_EQ(box.text, "");
  }
}

TEST_F(ErrorBox, DispatchWithoutAnErrorShowsNothing) {
  int runs = 0;
  Application->Dispatch([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(backend().boxes.empty());
}

// A timer whose handler fails: the box is open while more ticks fall due.
class TicksAndBoxes : public HeadlessTest {
 protected:
  // The timer is owned by Application. Its handler counts every tick, and throws while `failing`
  // is set, so each failing tick opens an error box.
  void SetUp() override {
    HeadlessTest::SetUp();
    timer = new TTimer(Application);
    timer->OnTimer = [this](TObject*) {
      ++ticks;
      if (failing) throw Exception("lookup failed");
    };
  }
  TTimer* timer = nullptr;
  int ticks = 0;
  bool failing = true;
};

// The hook runs while the first box is open, and three ticks fall due inside it. ticksWhileOpen
// staying at 1 shows that none of them ran. Clearing `failing` first means the tick that later
// runs opens no second box. The first ProcessPosted runs the waiting ticks as a single call, so
// ticks becomes 2. The second ProcessPosted finds nothing left to run.
TEST_F(TicksAndBoxes, TicksThatFallDueWhileABoxIsOpenWaitAndThenOneRuns) {
  int ticksWhileOpen = -1;
  backend().whileBoxOpen = [&](const headless::BoxRecord&) {
    failing = false;
    backend().Tick();
    backend().Tick();
    backend().Tick();
    ticksWhileOpen = ticks;
  };
  backend().Tick();
  EXPECT_EQ(ticksWhileOpen, 1) << "a tick ran while the box was open";
  EXPECT_EQ(backend().boxes.size(), 1u);
  backend().ProcessPosted();
  EXPECT_EQ(ticks, 2) << "the ticks that waited run once, after the box";
  backend().ProcessPosted();
  EXPECT_EQ(ticks, 2);
}

// Each box leaves three ticks waiting, and each ProcessPosted runs them as one tick that fails
// again. That tick opens a new box, which leaves three more waiting. So three rounds give 1 + 3 =
// 4 boxes and 4 ticks, and at most one box is ever open at a time.
TEST_F(TicksAndBoxes, AFailingTickDoesNotStackBoxes) {
  // Every tick fails; the box stays open for three more ticks each time.
  backend().whileBoxOpen = [&](const headless::BoxRecord&) {
    for (int i = 0; i < 3; ++i) backend().Tick();
    EXPECT_EQ(backend().boxesOpen, 1);
  };
  backend().Tick();
  for (int round = 0; round < 3; ++round) backend().ProcessPosted();
  EXPECT_EQ(backend().boxes.size(), 4u);  // the first box, then one per waiting tick
  EXPECT_EQ(ticks, 4);
  EXPECT_TRUE(timer->Running()) << "the error box does not stop the timer";
}

// The tick that falls due while the box is open is still waiting when its timer is destroyed.
// ProcessPosted then runs nothing for it, and ticks stays at 1.
TEST_F(TicksAndBoxes, AWaitingTickOfADestroyedTimerNeverRuns) {
  backend().whileBoxOpen = [&](const headless::BoxRecord&) {
    backend().Tick();
    Application->DestroyComponent(timer);
  };
  backend().Tick();
  backend().ProcessPosted();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
