// The status check UpdateStatus: online/offline, PreviousAddress, history and OnStatusChanged.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Component.h"
#include "Exception.h"
#include "FakeModule.h"
#include "IdIPWatch.h"
#include "Scratch.h"

namespace {

// Same conversion as in the history tests: the list in order, oldest first.
std::vector<std::string> Entries(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

constexpr const char* A = "192.0.2.1";
constexpr const char* B = "198.51.100.7";
constexpr const char* Loopback = "127.0.0.1";
constexpr const char* Fails = nullptr;  // the check's lookup fails with a socket error
constexpr const char* NoAddress = "";   // the check's lookup fails: the host has no address

class Status : public ::testing::Test {
 protected:
  // One status check whose lookup finds `answer` (the stand-in's address list).
  void Check(TIdIPWatch& watch, const char* answer) {
    // A null answer sets a socket error and leaves A in the address list, so the failure comes
    // from the error alone. Any other answer clears the error first, so cases can alternate
    // between success and failure.
    fake.SetResolveError(answer ? 0 : 11001);
    fake.SetAddresses(answer ? answer : A);
    watch.UpdateStatus(&watch);
  }

  TempDir dir;
  InDirectory in{dir.Path()};
  FakeModule fake{"two"};
};

struct StatusCase {
  const char* name;
  std::vector<const char*> answers;  // one status check each, in order
  bool online;
  // Expected PreviousAddress after the last check.
  std::string previous;
  std::vector<std::string> history;
  // Number of OnStatusChanged calls over all checks.
  int events;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusChecks : public Status, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusChecks, MoveBetweenOfflineAndOnline) {
  const auto& c = GetParam();
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  int events = 0;
  watch->OnStatusChanged = [&](TObject* sender) {
    EXPECT_EQ(sender, watch.get());
    ++events;
  };
  // Each check is wrapped in EXPECT_NO_THROW because, unlike CurrentAddress, a status check does
  // not pass a failed lookup on to the caller.
  for (const char* answer : c.answers) EXPECT_NO_THROW(Check(*watch, answer));
  EXPECT_EQ(watch->Online(), c.online);
  EXPECT_EQ(watch->PreviousAddress(), c.previous);
  EXPECT_EQ(Entries(watch->AddressHistory()), c.history);
  EXPECT_EQ(events, c.events);
  EXPECT_FALSE(watch->LookupBusy());
}

// Loopback counts as offline. A change of address while online raises no event and records
// nothing. Going offline records the last address seen online (B, not A) and makes it
// PreviousAddress. A failed lookup, by error or by an empty list, changes no state either way.
// Coming back online keeps PreviousAddress. A repeated address after a new outage is not recorded
// twice. Only the first address in the list is judged, so a loopback first means offline.
INSTANTIATE_TEST_SUITE_P(
    Status, StatusChecks,
    ::testing::Values(StatusCase{"OfflineToOnline", {A}, true, "", {}, 1},
                      StatusCase{"OfflineStaysOfflineOnLoopback", {Loopback}, false, "", {}, 0},
                      StatusCase{"OnlineToOfflineRecordsTheOldAddress", {A, Loopback}, false, A, {A}, 2},
                      StatusCase{"OnlineToOtherAddressIsNoEvent", {A, B}, true, "", {}, 1},
                      StatusCase{"OnlineOtherAddressThenOffline", {A, B, Loopback}, false, B, {B}, 2},
                      StatusCase{"FailedLookupWhileOffline", {Fails}, false, "", {}, 0},
                      StatusCase{"FailedLookupWhileOnline", {A, Fails, NoAddress}, true, "", {}, 1},
                      StatusCase{"FailedLookupKeepsTheOldAddress", {A, Fails, Loopback}, false, A, {A}, 2},
                      StatusCase{"BackOnlineRecordsNothing", {A, Loopback, B}, true, A, {A}, 3},
                      StatusCase{"TwoOutages", {A, Loopback, B, Loopback}, false, B, {A, B}, 4},
                      StatusCase{"SameAddressTwiceIsOneEntry", {A, Loopback, A, Loopback}, false, A, {A}, 4},
                      StatusCase{"OnlyTheFirstAddressCounts", {"127.0.0.1,192.0.2.1"}, false, "", {}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(Status, TheHandlerSeesTheNewState) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  Check(*watch, A);
  bool online = true;
  std::string previous;
  std::vector<std::string> history;
  // The handler is installed after going online, so it sees only the switch to offline, and every
  // value it reads is already updated.
  watch->OnStatusChanged = [&](TObject*) {
    online = watch->Online();
    previous = watch->PreviousAddress();
    history = Entries(watch->AddressHistory());
  };
  Check(*watch, Loopback);
  EXPECT_FALSE(online);
  EXPECT_EQ(previous, A);
  EXPECT_EQ(history, std::vector<std::string>{A});
}

TEST_F(Status, AThrowingHandlerIsSwallowedAndTheStateKept) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  int calls = 0;
  // The first call throws the library's Exception and the second a standard one. Neither escapes,
  // and each status change still takes effect.
  watch->OnStatusChanged = [&](TObject*) {
    ++calls;
    if (calls == 1) throw Exception("handler failed");
    throw std::runtime_error("handler failed again");
  };
  EXPECT_NO_THROW(Check(*watch, A));
  EXPECT_TRUE(watch->Online());
  EXPECT_NO_THROW(Check(*watch, Loopback));
  EXPECT_FALSE(watch->Online());
  EXPECT_EQ(watch->PreviousAddress(), A);
  EXPECT_EQ(calls, 2);
}

TEST_F(Status, TheSenderIsIgnored) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  int events = 0;
  watch->OnStatusChanged = [&](TObject* sender) {
    EXPECT_EQ(sender, watch.get());
    ++events;
  };
  fake.SetAddresses(A);
  // Even with a null sender the handler receives the watch itself, so the argument is not passed
  // on.
  watch->UpdateStatus(nullptr);
  EXPECT_TRUE(watch->Online());
  EXPECT_EQ(events, 1);
}

TEST_F(Status, DesignModeRaisesNoEvent) {
  auto owner = std::make_unique<TComponent>(nullptr);
  owner->SetDesigning(true);
  // In design mode the state still follows the lookups (offline, PreviousAddress A), but no
  // handler call is made.
  auto* watch = new TIdIPWatch(owner.get());
  int events = 0;
  watch->OnStatusChanged = [&](TObject*) { ++events; };
  Check(*watch, A);
  Check(*watch, Loopback);
  EXPECT_FALSE(watch->Online());
  EXPECT_EQ(watch->PreviousAddress(), A);
  EXPECT_EQ(events, 0);
}

}  // namespace
