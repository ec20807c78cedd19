// TIdComponent's shared stack and TIdIPWatch's lookups: CurrentAddress, HostName, LookupBusy.
#include <gtest/gtest.h>

#include <memory>

#include "Component.h"
#include "Exception.h"
#include "FakeModule.h"
#include "IdException.h"
#include "IdIPWatch.h"
#include "IdStackWinsock.h"
#include "Scratch.h"

namespace {

// Components write their history file when destroyed: into a scratch current directory.
class IdComponent : public ::testing::Test {
 protected:
  // No module is set up here: each test chooses its variant, or none, itself.
  TempDir dir;
  InDirectory in{dir.Path()};
};

TEST_F(IdComponent, TwoComponentsShareOneStackFreedAfterBoth) {
  FakeModule fake("two");
  auto owner = std::make_unique<TComponent>(nullptr);
  // Nothing is shared before the first component, so the counts below start from zero.
  ASSERT_EQ(TIdComponent::SharedStack(), nullptr);
  ASSERT_EQ(TIdComponent::StackUsers(), 0);

  auto* first = new TIdIPWatch(owner.get());
  TIdStack* stack = TIdComponent::SharedStack();
  ASSERT_NE(stack, nullptr);
  // The second component reuses the first one's stack: same pointer, two users, start-up called
  // once.
  auto* second = new TIdIPWatch(owner.get());
  EXPECT_EQ(TIdComponent::SharedStack(), stack);
  EXPECT_EQ(TIdComponent::StackUsers(), 2);
  EXPECT_EQ(fake.Calls("WSAStartup"), 1);

  // Destroying one user keeps the stack alive for the other without any cleanup, and the survivor
  // still resolves.
  owner->DestroyComponent(first);
  EXPECT_EQ(TIdComponent::StackUsers(), 1);
  EXPECT_EQ(TIdComponent::SharedStack(), stack);
  EXPECT_EQ(fake.Calls("WSACleanup"), 0);
  EXPECT_EQ(second->CurrentAddress(), "192.0.2.1");

  // The last user frees the stack: cleanup runs once and the binding's module handle is cleared.
  owner->DestroyComponent(second);
  EXPECT_EQ(TIdComponent::StackUsers(), 0);
  EXPECT_EQ(TIdComponent::SharedStack(), nullptr);
  EXPECT_EQ(fake.Calls("WSACleanup"), 1);
  EXPECT_EQ(SocketsBinding().Module, nullptr);
}

TEST_F(IdComponent, OwnerDestroysItsComponentsAndTheStackGoesWithTheLast) {
  FakeModule fake("two");
  auto owner = std::make_unique<TComponent>(nullptr);
  // Both raw allocations are owned by `owner`, whose reset destroys them. The stack goes when the
  // second one is gone.
  new TIdIPWatch(owner.get());
  new TIdIPWatch(owner.get());
  owner.reset();
  EXPECT_EQ(TIdComponent::StackUsers(), 0);
  EXPECT_EQ(TIdComponent::SharedStack(), nullptr);
  EXPECT_EQ(fake.Calls("WSACleanup"), 1);
}

TEST_F(IdComponent, FailedStackLeavesNoUserAndTheNextComponentTriesAgain) {
  auto owner = std::make_unique<TComponent>(nullptr);
  {
    // Each block scopes one module setting, so the failing setups end before the working "two" is
    // set up.
    SearchOnly search("missing");
    // A failed construction adds no stack user and, per the check below, leaves the owner's list.
    // No pointer comes back, so nothing is left to delete.
    EXPECT_THROW(new TIdIPWatch(owner.get()), EIdStackCanNotLoadWinsock);
  }
  {
    FakeModule fake("startup_fails");
    EXPECT_THROW(new TIdIPWatch(owner.get()), EIdStackInitializationFailed);
  }
  EXPECT_EQ(TIdComponent::SharedStack(), nullptr);
  EXPECT_EQ(TIdComponent::StackUsers(), 0);
  EXPECT_EQ(owner->ComponentCount(), 0) << "a failed component leaves its owner's list";

  // After two failures the next component loads and starts a stack anew.
  FakeModule fake("two");
  auto* watch = new TIdIPWatch(owner.get());
  EXPECT_EQ(TIdComponent::StackUsers(), 1);
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(watch->CurrentAddress(), "192.0.2.1");
  owner.reset();
  EXPECT_EQ(TIdComponent::SharedStack(), nullptr);
}

// Each test runs in a scratch current directory, where the history file lands.
class IPWatch : public ::testing::Test {
 protected:
  TempDir dir;
  InDirectory in{dir.Path()};
  FakeModule fake{"two"};
};

// The defaults of a new watch, and proof that construction performs no lookup.
TEST_F(IPWatch, StartsWithItsDefaultsAndLooksNothingUp) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  EXPECT_FALSE(watch->Active());
  EXPECT_EQ(watch->WatchInterval(), 1000u);
  EXPECT_TRUE(watch->HistoryEnabled());
  EXPECT_EQ(watch->HistoryFilename(), "iphist.dat");
  EXPECT_EQ(watch->MaxHistoryEntries(), 25);
  EXPECT_FALSE(watch->OnStatusChanged);
  EXPECT_FALSE(watch->Online());
  EXPECT_EQ(watch->PreviousAddress(), "");
  EXPECT_EQ(watch->AddressHistory().Count(), 0);
  EXPECT_FALSE(watch->LookupBusy());
  EXPECT_EQ(fake.Calls("gethostname") + fake.Calls("gethostbyname"), 0);
}

// Each CurrentAddress call resolves again (three reads, three gethostbyname calls) and returns the
// first address of the list. It leaves Online, the history and LookupBusy untouched.
TEST_F(IPWatch, EveryReadIsAFreshLookupThatChangesNoState) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  EXPECT_EQ(watch->CurrentAddress(), "192.0.2.1");
  fake.SetAddresses("198.51.100.7,192.0.2.1");
  EXPECT_EQ(watch->CurrentAddress(), "198.51.100.7");
  EXPECT_EQ(watch->CurrentAddress(), "198.51.100.7");
  EXPECT_EQ(fake.Calls("gethostbyname"), 3);
  EXPECT_FALSE(watch->Online());
  EXPECT_EQ(watch->AddressHistory().Count(), 0);
  EXPECT_FALSE(watch->LookupBusy());
}

// HostName asks gethostname on each read and never resolves.
TEST_F(IPWatch, HostNameIsReadAfreshAndNeedsNoResolution) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  EXPECT_EQ(watch->HostName(), "quorvel-fake-host");
  fake.SetHostName("renamed-host");
  EXPECT_EQ(watch->HostName(), "renamed-host");
  EXPECT_EQ(fake.Calls("gethostname"), 2);
  EXPECT_EQ(fake.Calls("gethostbyname"), 0);
}

// Lookup failures pass through CurrentAddress. A socket error arrives as EIdSocketError with its
// code and a message with no explanation text, and an empty address list fails on taking element
// 0. LookupBusy is cleared either way.
TEST_F(IPWatch, LookupErrorsPropagateAndClearLookupBusy) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);

  fake.SetResolveError(11001);
  try {
    watch->CurrentAddress();
    FAIL() << "resolution fails";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 11001);
    EXPECT_EQ(e.Message(), "Socket Error # 11001\r\n");
  }
  EXPECT_FALSE(watch->LookupBusy());

  fake.SetResolveError(0);
  fake.SetAddresses("");
  try {
    watch->CurrentAddress();
    FAIL() << "no address";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (0)");
  }
  EXPECT_FALSE(watch->LookupBusy());
}

// While a lookup is in progress (here: inside the module's gethostbyname) a status check does
// nothing at all: no second lookup, no state change.
TIdIPWatch* watchInLookup = nullptr;
// The hook is given as a plain function with no captures, so what it reads and writes lives in
// these globals.
bool busyInLookup = false;
int statusEvents = 0;

void CheckStatusDuringLookup() {
  // Records LookupBusy as seen from inside the lookup, then tries a status check there.
  busyInLookup = watchInLookup->LookupBusy();
  watchInLookup->UpdateStatus(watchInLookup);
}

TEST_F(IPWatch, StatusCheckDuringALookupReturnsAtOnce) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  watch->OnStatusChanged = [](TObject*) { ++statusEvents; };
  watchInLookup = watch.get();
  statusEvents = 0;
  fake.SetLookupHook(&CheckStatusDuringLookup);

  // The hook runs inside this read's lookup. Busy is set there, and the nested check makes no
  // second lookup and changes nothing.
  EXPECT_EQ(watch->CurrentAddress(), "192.0.2.1");
  EXPECT_TRUE(busyInLookup);
  EXPECT_EQ(fake.Calls("gethostbyname"), 1) << "the inner check made no lookup";
  EXPECT_FALSE(watch->Online());
  EXPECT_EQ(statusEvents, 0);

  // The outer check is not disturbed by the inner one.
  busyInLookup = false;
  // Now the status check's own lookup fires the hook. The nested check returns at once and the
  // outer one completes: a second lookup, online, one event, busy cleared.
  watch->UpdateStatus(nullptr);
  EXPECT_TRUE(busyInLookup);
  EXPECT_EQ(fake.Calls("gethostbyname"), 2);
  EXPECT_TRUE(watch->Online());
  EXPECT_EQ(statusEvents, 1);
  EXPECT_FALSE(watch->LookupBusy());
  // Cleared so no later test runs this hook or holds a pointer to a destroyed watch.
  fake.SetLookupHook(nullptr);
  watchInLookup = nullptr;
}

TEST_F(IPWatch, ActiveAndWatchIntervalReadBackWhatWasSet) {
  auto owner = std::make_unique<TComponent>(nullptr);
  owner->SetDesigning(true);  // starts no watching
  auto* watch = new TIdIPWatch(owner.get());
  // Active and the interval are only stored and read back here; no lookup happens.
  watch->SetActive(true);
  EXPECT_TRUE(watch->Active());
  watch->SetWatchInterval(1200);
  EXPECT_EQ(watch->WatchInterval(), 1200u);
  watch->SetActive(false);
  EXPECT_FALSE(watch->Active());
  EXPECT_EQ(fake.Calls("gethostbyname"), 0);
}

}  // namespace
