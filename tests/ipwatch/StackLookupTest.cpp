// The stack's lookups through the stand-in modules: host name, address list, first address.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Exception.h"
#include "FakeModule.h"
#include "IdException.h"
#include "IdStack.h"

namespace {

// Copies a TStringList into a vector so gtest can compare whole lists and print both sides on a
// mismatch; an empty list gives an empty vector.
std::vector<std::string> Entries(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// One host as FakeModule gives it: the variant selects the records it answers with, and addresses
// is the list expected back in record order.
struct BuiltAddressCase {
  const char* variant;
  std::vector<std::string> addresses;
};
// Lets gtest name a case by its variant in failure messages instead of dumping the struct's bytes.
void PrintTo(const BuiltAddressCase& c, std::ostream* os) {
  *os << c.variant;
}

class BuiltAddresses : public ::testing::TestWithParam<BuiltAddressCase> {};

TEST_P(BuiltAddresses, ListInRecordOrderAndFirstOfIt) {
  const auto& c = GetParam();
  FakeModule fake(c.variant);
  auto stack = TIdStack::CreatePlatformStack();

  const TStringList& list = stack->ReadHostAddresses();
  EXPECT_EQ(Entries(list), c.addresses);
  // The name resolved is the one gethostname gave.
  EXPECT_EQ(fake.LastQueriedName(), "quorvel-fake-host");

  // With no addresses, PrimaryHostAddress reads index 0 of an empty list, so the expected outcome
  // is the list's out-of-bounds error for index 0, not an empty text.
  if (c.addresses.empty()) {
    try {
      stack->PrimaryHostAddress();
      FAIL() << "a host without addresses has no first address";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (0)");
    }
  } else {
    EXPECT_EQ(stack->PrimaryHostAddress(), c.addresses.front());
  }
  // Nothing is cached: each of the two lookups read the name and resolved it.
  EXPECT_EQ(fake.Calls("gethostname"), 2);
  EXPECT_EQ(fake.Calls("gethostbyname"), 2);
}

// A duplicate address in "twice" is kept both times, so the lookup does no deduplication; the
// lambda names each generated test by its variant.
INSTANTIATE_TEST_SUITE_P(Stack, BuiltAddresses,
                         ::testing::Values(BuiltAddressCase{"two", {"192.0.2.1", "198.51.100.7"}},
                                           BuiltAddressCase{"twice", {"192.0.2.1", "192.0.2.1"}},
                                           BuiltAddressCase{"none", {}}),
                         [](const auto& testCase) { return std::string(testCase.param.variant); });

// The record is given to SetAddresses as a comma-separated text; addresses are the dotted-decimal
// entries expected back.
struct RecordCase {
  const char* name;
  const char* record;  // as the stand-in lists it; nullptr: a record without an address list
  std::vector<std::string> addresses;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class Records : public ::testing::TestWithParam<RecordCase> {};

// Bytes at both ends of 0..255 must print unchanged, and both an empty record list and a record
// with no list give an empty result.
TEST_P(Records, EveryEntryIsFourBytesInDottedDecimal) {
  FakeModule fake("two");
  fake.SetAddresses(GetParam().record);
  auto stack = TIdStack::CreatePlatformStack();
  EXPECT_EQ(Entries(stack->ReadHostAddresses()), GetParam().addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Stack, Records,
    ::testing::Values(
        RecordCase{"HighBytes", "203.0.113.255,255.254.128.0", {"203.0.113.255", "255.254.128.0"}},
        RecordCase{"ZerosAndLoopback", "0.0.0.0,127.0.0.1", {"0.0.0.0", "127.0.0.1"}},
        RecordCase{
            "Three", "198.51.100.1,192.0.2.1,203.0.113.9", {"198.51.100.1", "192.0.2.1", "203.0.113.9"}},
        RecordCase{"EmptyList", "", {}}, RecordCase{"NoList", nullptr, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ReadHostAddresses returns a reference to a list the stack keeps, and HostAddresses exposes the
// same list as a pointer.
TEST(Stack, ReadHostAddressesRefillsTheSameList) {
  FakeModule fake("two");
  auto stack = TIdStack::CreatePlatformStack();
  EXPECT_EQ(stack->HostAddresses(), nullptr) << "no list before the first lookup";

  fake.SetAddresses("192.0.2.1,192.0.2.2,192.0.2.3");
  const TStringList& first = stack->ReadHostAddresses();
  ASSERT_EQ(first.Count(), 3);
  fake.SetAddresses("198.51.100.7");
  const TStringList& second = stack->ReadHostAddresses();
  // The same address shows the list is refilled in place, and the count going from 3 to 1 shows
  // old entries are cleared rather than kept.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(stack->HostAddresses(), &second);
  EXPECT_EQ(Entries(second), (std::vector<std::string>{"198.51.100.7"}));
}

struct ResolveFailureCase {
  const char* variant;
  int code;
  const char* message;
};
void PrintTo(const ResolveFailureCase& c, std::ostream* os) {
  *os << c.variant;
}

class ResolveFailures : public ::testing::TestWithParam<ResolveFailureCase> {};

TEST_P(ResolveFailures, ThrowSocketErrorWithTheLibrarysCode) {
  const auto& c = GetParam();
  FakeModule fake(c.variant);
  auto stack = TIdStack::CreatePlatformStack();
  // Each of the two entry points is tried once against the same failing variant, and both must
  // throw the library's code.
  for (int call = 0; call < 2; ++call) {
    try {
      if (call == 0)
        stack->ReadHostAddresses();
      else
        stack->PrimaryHostAddress();
      FAIL() << "resolution should fail";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Even a lookup that only failed leaves a list behind, and it is empty.
  ASSERT_NE(stack->HostAddresses(), nullptr);
  EXPECT_EQ(stack->HostAddresses()->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stack, ResolveFailures,
    ::testing::Values(ResolveFailureCase{"resolve_11001", 11001, "Socket Error # 11001\r\n"},
                      ResolveFailureCase{"resolve_10050", 10050, "Socket Error # 10050\r\nNetwork is down."}),
    [](const auto& testCase) { return std::string(testCase.param.variant); });

// A list already holding two entries is emptied by a later failed resolution, so no stale
// addresses survive the exception.
TEST(Stack, FailedResolutionEmptiesAFilledList) {
  FakeModule fake("two");
  auto stack = TIdStack::CreatePlatformStack();
  ASSERT_EQ(stack->ReadHostAddresses().Count(), 2);
  fake.SetResolveError(11004);
  EXPECT_THROW(stack->ReadHostAddresses(), EIdSocketError);
  EXPECT_EQ(stack->HostAddresses()->Count(), 0);
}

struct HostNameCase {
  const char* name;
  std::string hostName;  // what the stand-in's gethostname has to give
  std::string expected;
};
void PrintTo(const HostNameCase& c, std::ostream* os) {
  *os << c.name;
}

class HostNames : public ::testing::TestWithParam<HostNameCase> {};

// A name that does not fit the 250-character buffer makes the stand-in fill the whole buffer
// without a NUL and fail: the result is still a text of at most 250 characters.
TEST_P(HostNames, AreBoundedTextsAndNeverFail) {
  // Reading the name calls gethostname once and never resolves it.
  FakeModule fake("two");
  fake.SetHostName(GetParam().hostName);
  auto stack = TIdStack::CreatePlatformStack();
  EXPECT_EQ(stack->ReadHostName(), GetParam().expected);
  EXPECT_EQ(fake.Calls("gethostname"), 1);
  EXPECT_EQ(fake.Calls("gethostbyname"), 0);
}

// Fits249 leaves one byte for the terminating NUL; for 250 and 900 characters the expected result
// is the same 250-character text, whatever the given length.
INSTANTIATE_TEST_SUITE_P(
    Stack, HostNames,
    ::testing::Values(HostNameCase{"Plain", "office-pc", "office-pc"}, HostNameCase{"Empty", "", ""},
                      HostNameCase{"Fits249", std::string(249, 'n'), std::string(249, 'n')},
                      HostNameCase{"TooLong250", std::string(250, 'n'), std::string(250, 'h')},
                      HostNameCase{"TooLong900", std::string(900, 'n'), std::string(250, 'h')}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
