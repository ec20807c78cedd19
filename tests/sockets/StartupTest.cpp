// Start-up, clean-up and the last error of the sockets module.
#include <dlfcn.h>

#include <cstring>
#include <thread>

#include "CaseName.h"
#include "ModuleTest.h"

namespace {

using StartupTest = ModuleTest;

// Every call that needs a start-up, with the result it gives when there was none.
void ExpectAllNotInitialised(const WsockModule& ws) {
  char buffer[250];
  // The last error is cleared before each call, so the check after it sees only what that call
  // set.
  ws.WSASetLastError(0);
  EXPECT_EQ(ws.gethostname(buffer, sizeof buffer), QV_SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSANOTINITIALISED) << "gethostname";

  ws.WSASetLastError(0);
  // The machine's own name and another name are both tried, so each lookup path must refuse
  // without a start-up.
  EXPECT_EQ(ws.gethostbyname(NodeName().c_str()), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSANOTINITIALISED) << "gethostbyname, own name";

  ws.WSASetLastError(0);
  EXPECT_EQ(ws.gethostbyname("198.51.100.7"), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSANOTINITIALISED) << "gethostbyname, other name";

  ws.WSASetLastError(0);
  EXPECT_EQ(ws.WSACancelBlockingCall(), QV_SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSANOTINITIALISED) << "WSACancelBlockingCall";

  ws.WSASetLastError(0);
  EXPECT_EQ(ws.WSACleanup(), QV_SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSANOTINITIALISED) << "WSACleanup";
}

TEST_F(StartupTest, CallsBeforeStartupFailAsNotInitialised) {
  ExpectAllNotInitialised(ws);
}

TEST_F(StartupTest, CallsAfterTheLastCleanupFailAsNotInitialised) {
  // Two start-ups need two clean-ups: after the first the module still answers, and after the
  // second every call fails again.
  Start();
  Start();
  ASSERT_EQ(ws.WSACleanup(), 0);
  // One user is left: the module still answers.
  char buffer[250];
  EXPECT_EQ(ws.gethostname(buffer, sizeof buffer), 0);
  ASSERT_EQ(ws.WSACleanup(), 0);
  ExpectAllNotInitialised(ws);
}

TEST_F(StartupTest, ExportedLookupIsTheModulesOwnNotTheSystemLibrarys) {
  // dlsym with RTLD_DEFAULT finds the process's global gethostbyname, which must be a different
  // function from the module's export.
  void* mine = GetEntryPoint(ws.handle, "gethostbyname");
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine, dlsym(RTLD_DEFAULT, "gethostbyname"));
  Dl_info info{};
  // dladdr names the file holding the function, which must be QV_MODULE_FILE.
  ASSERT_NE(dladdr(mine, &info), 0);
  EXPECT_STREQ(info.dli_fname, QV_MODULE_FILE);
  // The system's lookup would answer; the module's refuses before a start-up.
  EXPECT_EQ(ws.gethostbyname("198.51.100.7"), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSANOTINITIALISED);
}

TEST_F(StartupTest, FillsTheStartupRecord) {
  QvWSAData data;
  // The 0x5a pattern makes any field the start-up leaves unwritten show as a wrong value rather
  // than pass by chance.
  std::memset(&data, 0x5a, sizeof data);
  ASSERT_EQ(ws.WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  // Each string must end inside its array before EXPECT_STREQ may read it.
  ASSERT_NE(std::memchr(data.szDescription, '\0', sizeof data.szDescription), nullptr);
  EXPECT_STREQ(data.szDescription, "Quorvel Sockets 1.1 for Linux");
  ASSERT_NE(std::memchr(data.szSystemStatus, '\0', sizeof data.szSystemStatus), nullptr);
  EXPECT_STREQ(data.szSystemStatus, "Running");
  EXPECT_GT(data.iMaxSockets, 0);
  EXPECT_GE(data.iMaxUdpDg, 512);
  // 65507 is the largest UDP payload over IPv4: 65535 minus the 20-byte IP header and the 8-byte
  // UDP header.
  EXPECT_LE(data.iMaxUdpDg, 65507);
}

// One start-up request: the version asked for, the result WSAStartup must return, and the version
// it must agree on when it succeeds.
struct VersionCase {
  uint16_t requested;
  int result;
  uint16_t agreed;
};

class StartupVersionTest : public ModuleTest, public ::testing::WithParamInterface<VersionCase> {};

// Versions hold the major number in the low byte.
INSTANTIATE_TEST_SUITE_P(Versions, StartupVersionTest,
                         ::testing::Values(VersionCase{0x0000, QV_WSAVERNOTSUPPORTED, 0},  // 0.0
                                           VersionCase{0x0001, QV_WSAVERNOTSUPPORTED, 0},  // 1.0
                                           VersionCase{0x0100, QV_WSAVERNOTSUPPORTED, 0},  // 0.1
                                           VersionCase{0xff00, QV_WSAVERNOTSUPPORTED, 0},  // 0.255
                                           VersionCase{0x0101, 0, 0x0101},                 // 1.1
                                           VersionCase{0x0201, 0, 0x0201},                 // 1.2
                                           VersionCase{0x0002, 0, 0x0002},                 // 2.0
                                           VersionCase{0x0202, 0, 0x0202},                 // 2.2
                                           VersionCase{0x0302, 0, 0x0202},                 // 2.3
                                           VersionCase{0x0003, 0, 0x0202},                 // 3.0
                                           VersionCase{0xffff, 0, 0x0202}),
                         [](const auto& testCase) {
                           // Names each case major first, taken from the low byte: 0x0201 gives
                           // v1_2.
                           const uint16_t v = testCase.param.requested;
                           return CaseName(testCase.index,
                                           "v" + std::to_string(v & 0xff) + "_" + std::to_string(v >> 8));
                         });

// Versions below 1.1 are refused, anything up to 2.2 is agreed as asked, and anything higher is
// lowered to 2.2.
TEST_P(StartupVersionTest, AgreesOnTheRequestedVersionUpToTheHighest) {
  const VersionCase c = GetParam();
  QvWSAData data;
  std::memset(&data, 0x5a, sizeof data);
  ASSERT_EQ(ws.WSAStartup(c.requested, &data), c.result);
  if (c.result == 0) {
    EXPECT_EQ(data.wVersion, c.agreed);
    EXPECT_EQ(data.wHighVersion, 0x0202);
    return;
  }
  // A refused start-up leaves the record alone and starts nothing.
  QvWSAData untouched;
  std::memset(&untouched, 0x5a, sizeof untouched);
  EXPECT_EQ(std::memcmp(&data, &untouched, sizeof data), 0);
  // A refused start-up also sets the last error to its own result code.
  EXPECT_EQ(ws.WSAGetLastError(), c.result);
  ExpectAllNotInitialised(ws);
}

TEST_F(StartupTest, StartupWithoutARecordFailsAndStartsNothing) {
  // A null record is refused with QV_WSAEFAULT as the return value itself.
  EXPECT_EQ(ws.WSAStartup(0x0101, nullptr), QV_WSAEFAULT);
  ExpectAllNotInitialised(ws);
}

TEST_F(StartupTest, StartupsAreCountedForTheWholeProcess) {
  // Started on one thread, used and cleaned up on another.
  std::thread([this] { Start(); }).join();
  char buffer[250];
  EXPECT_EQ(ws.gethostname(buffer, sizeof buffer), 0);
  // Starts at -2 so that a clean-up which never ran cannot pass as 0.
  int cleanup = -2;
  std::thread([&] { cleanup = ws.WSACleanup(); }).join();
  EXPECT_EQ(cleanup, 0);
  ExpectAllNotInitialised(ws);
}

TEST_F(StartupTest, NoBlockingCallIsEverInProgress) {
  Start();
  EXPECT_EQ(ws.WSAIsBlocking(), 0);
  // After a start-up, cancelling with nothing in progress fails with QV_WSAEINVAL instead of
  // QV_WSANOTINITIALISED.
  EXPECT_EQ(ws.WSACancelBlockingCall(), QV_SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSAEINVAL);
}

TEST_F(StartupTest, LastErrorIsKeptPerThread) {
  Start();
  // The main thread's error is set to a value the other thread must not see.
  ws.WSASetLastError(1234);
  int otherBefore = -1, otherAfter = -1;
  std::thread([&] {
    otherBefore = ws.WSAGetLastError();
    char buffer[250];
    // A zero-length buffer makes gethostname fail with QV_WSAEFAULT on this thread.
    ws.gethostname(buffer, 0);  // fails on this thread only
    otherAfter = ws.WSAGetLastError();
  }).join();
  // A new thread starts with error 0, and its own failure leaves the main thread's 1234 untouched.
  EXPECT_EQ(otherBefore, 0);
  EXPECT_EQ(otherAfter, QV_WSAEFAULT);
  EXPECT_EQ(ws.WSAGetLastError(), 1234);
}

}  // namespace
