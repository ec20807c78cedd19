// The once-a-second tick: its steps in order, what a failing read leaves standing, and the exact
// comparison with the address on display.
#include "ProgramTestSupport.h"

namespace {

// The host name the module reports; a tick copies it into the Hostname1 menu item.
const char* const kHost = "quorvel-test-host";

class Refresh : public ProgramTest {
 protected:
  // The script is installed before Run, so the lookup made while the window is created takes the
  // first answer.
  void Start(std::vector<LookupScript::Answer> answers) {
    module.SetHostName(kHost);
    LookupScript::Install(module, std::move(answers));
    ASSERT_EQ(Run(), 0);
    ASSERT_NE(Form1, nullptr);
  }
  std::string Edit() const { return Form1->Edit1->Text(); }
  // Counts every gethostbyname call, including the one made while the window is created.
  int Lookups() const { return module.Calls("gethostbyname"); }

  FakeModule module{"two"};
};

TEST_F(Refresh, TheMenuShowsTheInitialCaptionsUntilTheFirstTick) {
  Start({{"192.0.2.1"}});
  EXPECT_EQ(Form1->IP1->Caption(), "IP: 0.0.0.0");
  EXPECT_EQ(Form1->Hostname1->Caption(), "hostname:");
  backend().Tick();
  EXPECT_EQ(Form1->IP1->Caption(), "192.0.2.1") << "the bare address, no label";
  EXPECT_EQ(Form1->Hostname1->Caption(), kHost);
}

TEST_F(Refresh, AnUnchangedAddressOnlyRewritesTheMenuCaptions) {
  Start({{"192.0.2.1"}});
  const int before = Lookups();
  backend().log.clear();
  backend().Tick();
  // The window's creation made one lookup. A tick with an unchanged address makes two, so the
  // difference is taken.
  EXPECT_EQ(Lookups() - before, 2) << "one for the caption, one to compare";
  EXPECT_EQ(Edit(), "192.0.2.1");
  EXPECT_TRUE(Window().visible);
  EXPECT_TRUE(backend().log.empty());
  EXPECT_TRUE(backend().boxes.empty());
}

TEST_F(Refresh, TheCaptionTheComparisonAndTheNewTextComeFromSeparateLookups) {
  // Creation, then the tick's three reads, each answered differently.
  Start({{"192.0.2.1"}, {"192.0.2.10"}, {"192.0.2.20"}, {"192.0.2.30"}});
  backend().Tick();
  EXPECT_EQ(Lookups(), 4);
  EXPECT_EQ(Form1->IP1->Caption(), "192.0.2.10");
  EXPECT_EQ(Edit(), "192.0.2.30");
}

struct Typed {
  const char* name;
  std::string text;
  bool differs;
};

class ExactComparison : public Refresh, public ::testing::WithParamInterface<Typed> {};

// The comparison is byte-exact: a blank, a missing character or an empty box differs. Each of
// these costs a third lookup and puts the address back.
TEST_P(ExactComparison, TextThatDiffersInAnyByteIsPutBack) {
  Start({{"192.0.2.1"}});
  backend().Type("Form1", "Edit1", GetParam().text);
  const int before = Lookups();
  backend().Tick();
  EXPECT_EQ(Lookups() - before, GetParam().differs ? 3 : 2);
  EXPECT_EQ(Edit(), GetParam().differs ? "192.0.2.1" : GetParam().text);
  EXPECT_TRUE(Window().visible);
  EXPECT_TRUE(backend().TraysPresent().empty()) << "the icon is not involved while the window is shown";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExactComparison,
    ::testing::Values(Typed{"same", "192.0.2.1", false}, Typed{"trailing_blank", "192.0.2.1 ", true},
                      Typed{"leading_blank", " 192.0.2.1", true}, Typed{"typed", "10.9.8.7", true},
                      Typed{"prefix", "192.0.2.", true}, Typed{"empty", "", true}),
    [](const ::testing::TestParamInfo<Typed>& tested) { return std::string(tested.param.name); });

TEST_F(Refresh, TheNullAddressLeftByAFailedStartIsReplacedByTheFirstGoodTick) {
  // The first answer fails, which opens the start box and leaves the null address. From the second
  // answer on, every lookup gives .7.
  Start({{"", 11001}, {"198.51.100.7"}});
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(Edit(), "0.0.0.0");
  backend().Tick();
  EXPECT_EQ(Edit(), "198.51.100.7");
  EXPECT_EQ(backend().boxes.size(), 1u);
}

struct FailingRead {
  const char* name;
  int failingLookup;  // 1, 2 or 3 within the tick
  const char* ipCaption;
  int lookups;
};

class FailingReads : public Refresh, public ::testing::WithParamInterface<FailingRead> {};

TEST_P(FailingReads, StopTheTickWhereTheyStandAndTheTimerGoesOn) {
  const FailingRead& c = GetParam();
  // Creation finds .1; within the tick the address has become .99, except for the failing read.
  std::vector<LookupScript::Answer> answers = {{"192.0.2.1"}, {"192.0.2.99"}, {"192.0.2.99"}, {"192.0.2.99"}};
  // Index 0 is the creation's lookup, so failingLookup picks the tick's first, second or third
  // read. For example, 2 lets the caption read take .99 and fails the comparison, so IP1 shows .99
  // after 2 lookups.
  answers[static_cast<std::size_t>(c.failingLookup)] = {"", 11001};
  // The second tick needs three more reads. Past the end of the list the last answer stands, so
  // they all give .99.
  answers.push_back({"192.0.2.99"});
  Start(answers);
  backend().Tick();
  ASSERT_EQ(backend().boxes.size(), 1u);
  EXPECT_EQ(backend().boxes[0].caption, "Quorvel");
  EXPECT_EQ(Form1->Hostname1->Caption(), kHost) << "the host-name read comes first and never fails";
  EXPECT_EQ(Form1->IP1->Caption(), c.ipCaption);
  EXPECT_EQ(Edit(), "192.0.2.1") << "the edit box keeps the old text";
  // The extra 1 is the creation's lookup.
  EXPECT_EQ(Lookups(), 1 + c.lookups);
  EXPECT_TRUE(Form1->Timer1->Running());

  // The next tick starts again from the first step and gets through.
  backend().Tick();
  EXPECT_EQ(Edit(), "192.0.2.99");
  EXPECT_EQ(Form1->IP1->Caption(), "192.0.2.99");
  EXPECT_EQ(backend().boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingReads,
                         ::testing::Values(FailingRead{"first_address", 1, "IP: 0.0.0.0", 1},
                                           FailingRead{"second_address", 2, "192.0.2.99", 2},
                                           FailingRead{"third_address", 3, "192.0.2.99", 3}),
                         [](const ::testing::TestParamInfo<FailingRead>& tested) {
                           return std::string(tested.param.name);
                         });

TEST_F(Refresh, ALookupThatKeepsFailingIsReportedOnEveryTick) {
  Start({{"192.0.2.1"}, {"", 11001}});
  // The second answer is an error and stands for every later lookup, so each of the three ticks
  // fails and opens its own box.
  for (int i = 0; i < 3; ++i) backend().Tick();
  ASSERT_EQ(backend().boxes.size(), 3u);
  EXPECT_EQ(backend().boxes[2].text, ErrorBoxText(LookupError()));
  EXPECT_TRUE(Window().visible);
}

TEST_F(Refresh, TicksDuringAnOpenErrorBoxWaitForIt) {
  Start({{"192.0.2.1"}, {"", 11001}, {"192.0.2.1"}});
  int lookupsWhileOpen = -1;
  // Runs while the box is open, so these two ticks are only queued behind it.
  backend().whileBoxOpen = [&](const headless::BoxRecord&) {
    const int atOpen = Lookups();
    backend().Tick();
    backend().Tick();
    lookupsWhileOpen = Lookups() - atOpen;
  };
  backend().Tick();
  EXPECT_EQ(lookupsWhileOpen, 0) << "no tick ran inside the box";
  backend().whileBoxOpen = nullptr;
  const int afterBox = Lookups();
  backend().ProcessPosted();
  // The two queued ticks run as one. The third answer, .1, stands from then on, so the tick finds
  // the address unchanged and makes just its two reads.
  EXPECT_EQ(Lookups() - afterBox, 2) << "one waiting tick ran once the box was closed";
  EXPECT_EQ(backend().boxes.size(), 1u);
}

}  // namespace
