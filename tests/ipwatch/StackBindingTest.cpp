// Binding the sockets library: loading, start-up, the version record, freeing, and the failures
// of each step, through the stand-in modules.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <type_traits>

#include "Exception.h"
#include "FakeModule.h"
#include "IdException.h"
#include "IdStack.h"
#include "IdStackWinsock.h"

namespace {

// The entry points of a Winsock 1.1 library that the stack binds, in the order it looks them up.
constexpr std::array<const char*, 51> kExpectedNames = {"accept",
                                                        "bind",
                                                        "closesocket",
                                                        "connect",
                                                        "getpeername",
                                                        "getsockname",
                                                        "getsockopt",
                                                        "htonl",
                                                        "htons",
                                                        "inet_addr",
                                                        "inet_ntoa",
                                                        "ioctlsocket",
                                                        "listen",
                                                        "ntohl",
                                                        "ntohs",
                                                        "recv",
                                                        "recvfrom",
                                                        "select",
                                                        "send",
                                                        "sendto",
                                                        "setsockopt",
                                                        "shutdown",
                                                        "socket",
                                                        "gethostbyaddr",
                                                        "gethostbyname",
                                                        "getprotobyname",
                                                        "getprotobynumber",
                                                        "getservbyname",
                                                        "getservbyport",
                                                        "gethostname",
                                                        "WSAAsyncSelect",
                                                        "WSARecvEx",
                                                        "WSAAsyncGetHostByAddr",
                                                        "WSAAsyncGetHostByName",
                                                        "WSAAsyncGetProtoByNumber",
                                                        "WSAAsyncGetProtoByName",
                                                        "WSAAsyncGetServByPort",
                                                        "WSAAsyncGetServByName",
                                                        "WSACancelAsyncRequest",
                                                        "WSASetBlockingHook",
                                                        "WSAUnhookBlockingHook",
                                                        "WSAGetLastError",
                                                        "WSASetLastError",
                                                        "WSACancelBlockingCall",
                                                        "WSAIsBlocking",
                                                        "WSAStartup",
                                                        "WSACleanup",
                                                        "__WSAFDIsSet",
                                                        "TransmitFile",
                                                        "AcceptEx",
                                                        "GetAcceptExSockaddrs"};

// True when nothing is bound: no module handle and every entry slot null, as before the first
// stack and after freeing.
bool BindingEmpty() {
  const auto& binding = SocketsBinding();
  if (binding.Module) return false;
  for (void* entry : binding.EntryPoints)
    if (entry) return false;
  return true;
}

// Every slot holds the module's address for the name of that place, absent ones included.
void ExpectBoundInOrder(const FakeModule& fake) {
  // Slot i is compared with the module's own address for kExpectedNames[i]. A name the module
  // lacks must leave its slot null, and any shift in order shows up under the name.
  const auto& binding = SocketsBinding();
  ASSERT_NE(binding.Module, nullptr);
  for (std::size_t i = 0; i < kExpectedNames.size(); ++i)
    EXPECT_EQ(binding.EntryPoints[i], GetEntryPoint(fake.Handle(), kExpectedNames[i])) << kExpectedNames[i];
}

TEST(StackBinding, CreatingLoadsAllEntryPointsAndStartsVersion11) {
  FakeModule fake("two");
  // The binding must start empty, so everything checked below comes from this creation.
  ASSERT_TRUE(BindingEmpty());
  auto stack = TIdStack::CreatePlatformStack();
  ExpectBoundInOrder(fake);
  // With module "two", all 51 slots are filled.
  for (void* entry : SocketsBinding().EntryPoints) EXPECT_NE(entry, nullptr);
  EXPECT_EQ(fake.Calls("WSAStartup"), 1);
  // Start-up asks for version 1.1 (0x0101), as the test's name says.
  EXPECT_EQ(fake.RequestedVersion(), 0x0101u);
  EXPECT_EQ(fake.Calls("gethostname") + fake.Calls("gethostbyname"), 0) << "creating looks nothing up";
  // Creating resolves nothing: host addresses stay null until ReadHostAddresses.
  EXPECT_EQ(stack->HostAddresses(), nullptr);
  EXPECT_EQ(fake.Calls("stub"), 0);
}

TEST(StackBinding, VersionRecordIsTheStartUpReply) {
  FakeModule fake("two");
  auto stack = TIdStack::CreatePlatformStack();
  // Each value is read from the module's start-up reply, not computed by the stack.
  const TIdStackVersion* version = stack->VersionRecord();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->AgreedVersion(), 0x0101);
  EXPECT_EQ(version->HighestVersion(), 0x0202);
  EXPECT_EQ(version->SocketLimit(), 32767);
  EXPECT_EQ(version->DatagramLimit(), 65467);
  EXPECT_EQ(version->LibraryDescription(), "Quorvel stand-in sockets module");
  EXPECT_EQ(version->LibraryStatus(), "Running");
  EXPECT_EQ(version->StackTitle(), "Winsock stack");
}

TEST(StackBinding, VersionTextsWithoutNulStopAtTheirFieldsEnd) {
  FakeModule fake("two");
  // Fills the reply's text fields to their ends with no terminating NUL. Reads stop at each
  // field's size, 256 and 128 characters.
  fake.SetFillWholeReply(true);
  auto stack = TIdStack::CreatePlatformStack();
  EXPECT_EQ(stack->VersionRecord()->LibraryDescription(), std::string(256, 'D'));
  EXPECT_EQ(stack->VersionRecord()->LibraryStatus(), std::string(128, 'S'));
}

TEST(StackBinding, FreeingCleansUpUnloadsAndEmptiesTheBinding) {
  FakeModule fake("two");
  auto stack = TIdStack::CreatePlatformStack();
  // Host addresses are read first, so freeing is checked on a stack that has resolved.
  stack->ReadHostAddresses();
  stack.reset();
  // Freeing cancels a blocking call and cleans up, once each, and clears the whole binding.
  EXPECT_TRUE(BindingEmpty());
  EXPECT_EQ(fake.Calls("WSACancelBlockingCall"), 1);
  EXPECT_EQ(fake.Calls("WSACleanup"), 1);
}

TEST(StackBinding, ANewStackLoadsLooksUpAndStartsAgain) {
  FakeModule fake("two");
  // Created and freed in one expression.
  TIdStack::CreatePlatformStack().reset();
  ASSERT_TRUE(BindingEmpty());
  auto again = TIdStack::CreatePlatformStack();
  ExpectBoundInOrder(fake);
  // The second stack binds and starts afresh. The one cleanup so far belongs to the first stack.
  EXPECT_EQ(fake.Calls("WSAStartup"), 2);
  EXPECT_EQ(fake.Calls("WSACleanup"), 1);
  // The rebound stack resolves and gives the first address of the list.
  EXPECT_EQ(again->PrimaryHostAddress(), "192.0.2.1");
}

// The load failure and socket errors sit beside EIdStackError, not under it. Of the three, a
// handler for EIdStackError catches only start-up failures, while all share EIdException and
// Exception.
static_assert(std::is_base_of_v<Exception, EIdException>);
static_assert(std::is_base_of_v<EIdException, EIdStackCanNotLoadWinsock>);
static_assert(!std::is_base_of_v<EIdStackError, EIdStackCanNotLoadWinsock>);
static_assert(std::is_base_of_v<EIdException, EIdStackError>);
static_assert(std::is_base_of_v<EIdStackError, EIdStackInitializationFailed>);
static_assert(std::is_base_of_v<EIdException, EIdSocketError>);
static_assert(!std::is_base_of_v<EIdStackError, EIdSocketError>);

TEST(StackBinding, MissingModuleCannotBeLoadedAndNothingIsCalled) {
  // A module from an earlier stack stays mapped (the test holds it): nothing of it may be called
  // while the failed stack is taken down.
  FakeModule earlier("two");
  TIdStack::CreatePlatformStack().reset();
  // Calls made so far form the baseline; the failed creation below must add none.
  const int callsBefore = earlier.Calls("*");
  // While this is in scope, the search finds no module.
  SearchOnly search("missing");
  try {
    TIdStack::CreatePlatformStack();
    FAIL() << "no module to load";
  } catch (const EIdStackCanNotLoadWinsock& e) {
    EXPECT_EQ(e.Message(), "wsock32.dll could not be loaded.");
  }
  // The failed stack leaves the binding empty.
  EXPECT_TRUE(BindingEmpty());
  EXPECT_EQ(earlier.Calls("*"), callsBefore);
}

struct StartupFailureCase {
  const char* variant;
  int cleanups;  // the half-made stack cleans up with what the module has
};
void PrintTo(const StartupFailureCase& c, std::ostream* os) {
  *os << c.variant;
}

class StartupFailures : public ::testing::TestWithParam<StartupFailureCase> {};

// For both variants, creation throws EIdStackInitializationFailed. The half-made stack still
// cancels a blocking call, cleans up and empties the binding.
TEST_P(StartupFailures, FreeTheHalfMadeStack) {
  FakeModule fake(GetParam().variant);
  try {
    TIdStack::CreatePlatformStack();
    FAIL() << "start-up should fail";
  } catch (const EIdStackInitializationFailed& e) {
    EXPECT_EQ(e.Message(), "Winsock Initialization Error.");
  }
  EXPECT_TRUE(BindingEmpty());
  EXPECT_EQ(fake.Calls("WSACancelBlockingCall"), 1);
  EXPECT_EQ(fake.Calls("WSACleanup"), GetParam().cleanups);
}

INSTANTIATE_TEST_SUITE_P(Stack, StartupFailures,
                         ::testing::Values(StartupFailureCase{"startup_fails", 1},
                                           StartupFailureCase{"lacking_startup", 1}),
                         [](const auto& testCase) { return std::string(testCase.param.variant); });

TEST(StackBinding, AnyNonZeroStartUpResultIsAFailure) {
  // Any non-zero result fails, negative or positive. Each pass has its own module, so one failure
  // does not carry over to the next.
  for (int result : {-1, 1, 10092}) {
    FakeModule fake("two");
    fake.SetStartupResult(result);
    EXPECT_THROW(TIdStack::CreatePlatformStack(), EIdStackInitializationFailed) << result;
    EXPECT_TRUE(BindingEmpty());
  }
}

// A module lacking resolution and clean-up still loads and starts; resolving fails with the
// library's last error and freeing skips what is not there.
TEST(StackBinding, LackingLookupExports) {
  FakeModule fake("lacking_lookup");
  auto stack = TIdStack::CreatePlatformStack();
  ExpectBoundInOrder(fake);
  // The missing exports leave their slots null while the other slots stay bound.
  EXPECT_EQ(SocketsBinding().EntryPoints[kEntryGethostbyname], nullptr);
  EXPECT_EQ(SocketsBinding().EntryPoints[kEntryWSACleanup], nullptr);
  // Reading the host name needs only gethostname, so it still works.
  EXPECT_EQ(stack->ReadHostName(), "quorvel-fake-host");
  try {
    stack->PrimaryHostAddress();
    FAIL() << "nothing to resolve with";
  } catch (const EIdSocketError& e) {
    // Without gethostbyname the failure carries the module's last error code. That code has no
    // table text, so the message is the header line alone.
    EXPECT_EQ(e.SocketErrorCode(), 10093);
    EXPECT_EQ(e.Message(), "Socket Error # 10093\r\n");
  }
  // Freeing skips the absent WSACleanup but still cancels a blocking call.
  stack.reset();
  EXPECT_TRUE(BindingEmpty());
  EXPECT_EQ(fake.Calls("WSACancelBlockingCall"), 1);
}

// Without gethostname the name is empty; without WSAGetLastError a failure has code 0.
TEST(StackBinding, LackingNameAndErrorExports) {
  FakeModule fake("lacking_name");
  auto stack = TIdStack::CreatePlatformStack();
  // Without gethostname the name reads as empty.
  EXPECT_EQ(stack->ReadHostName(), "");
  try {
    stack->ReadHostAddresses();
    FAIL() << "the stand-in fails every resolution";
  } catch (const EIdSocketError& e) {
    // Without WSAGetLastError, a failure carries code 0.
    EXPECT_EQ(e.SocketErrorCode(), 0);
    EXPECT_EQ(e.Message(), "Socket Error # 0\r\n");
  }
  // Resolution is asked for the empty name, so it uses the name that ReadHostName returned.
  EXPECT_EQ(fake.LastQueriedName(), "");
  stack.reset();
  // This module has WSACleanup, so freeing calls it once.
  EXPECT_EQ(fake.Calls("WSACleanup"), 1);
}

}  // namespace
