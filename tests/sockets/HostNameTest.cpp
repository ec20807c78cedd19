// The host name and the host records of the sockets module, in the test's own namespace: only the
// machine's own name (answered from its interfaces) and numeric names, which need no resolver.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CaseName.h"
#include "ModuleTest.h"

namespace {

// Every test in this fixture starts the module once, and the base TearDown cleans it up again;
// starting is skipped when the base SetUp failed because the module did not load.
class HostNameTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (!HasFatalFailure()) Start();
  }
};

// Walks the record's null-terminated h_addr_list and gives each address in text form.
std::vector<std::string> Addresses(const QvHostEnt* host) {
  std::vector<std::string> list;
  for (char** a = host->h_addr_list; *a; ++a) list.push_back(AddressText(*a));
  return list;
}

TEST_F(HostNameTest, GivesTheNodeName) {
  char buffer[250];
  ASSERT_EQ(ws.gethostname(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), NodeName());
}

struct BufferCase {
  const char* what;
  int extra;  // buffer length relative to the name plus its NUL
  bool fits;
};

class HostNameBufferTest : public HostNameTest, public ::testing::WithParamInterface<BufferCase> {};

// CaseName builds each test's name from its index and description, so a failing length case is
// named in the output.
INSTANTIATE_TEST_SUITE_P(Lengths, HostNameBufferTest,
                         ::testing::Values(BufferCase{"room to spare", 10, true},
                                           BufferCase{"exactly name and NUL", 0, true},
                                           BufferCase{"no room for the NUL", -1, false},
                                           BufferCase{"one byte short of the name", -2, false}),
                         [](const auto& testCase) { return CaseName(testCase.index, testCase.param.what); });

TEST_P(HostNameBufferTest, CopiesOnlyWhenNameAndNulFit) {
  const BufferCase c = GetParam();
  const std::string name = NodeName();
  // For example, a name of 6 characters with extra -1 gives length 6: room for the name but not
  // its NUL, which must be refused.
  const int length = static_cast<int>(name.size()) + 1 + c.extra;
  ASSERT_GT(length, 0);
  // The 16 guard bytes of '#' beyond `length` let the final loop detect any write past the given
  // length, whether the call succeeds or fails.
  std::vector<char> buffer(static_cast<std::size_t>(length) + 16, '#');
  // The error is cleared first so that the WSAEFAULT checked below can only come from this call.
  ws.WSASetLastError(0);
  const int result = ws.gethostname(buffer.data(), length);
  if (c.fits) {
    ASSERT_EQ(result, 0);
    EXPECT_EQ(std::string(buffer.data()), name);
  } else {
    EXPECT_EQ(result, QV_SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), QV_WSAEFAULT);
  }
  // Nothing is written past the length given.
  for (std::size_t i = static_cast<std::size_t>(length); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#');
}

TEST_F(HostNameTest, RefusesAMissingOrEmptyBuffer) {
  char buffer[8];
  // A null buffer, a zero length and a negative length must each fail with WSAEFAULT.
  for (const auto& [data, length] : {std::pair<char*, int>{nullptr, 250}, {buffer, 0}, {buffer, -1}}) {
    ws.WSASetLastError(0);
    EXPECT_EQ(ws.gethostname(data, length), QV_SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), QV_WSAEFAULT) << "length " << length;
  }
}

TEST_F(HostNameTest, RefusesAMissingName) {
  EXPECT_EQ(ws.gethostbyname(nullptr), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), QV_WSAEFAULT);
}

TEST_F(HostNameTest, OwnNameGivesAnIPv4RecordOfTheInterfaces) {
  const std::string own = NodeName();
  const QvHostEnt* host = ws.gethostbyname(own.c_str());
  ASSERT_NE(host, nullptr) << ws.WSAGetLastError();
  EXPECT_EQ(std::string(host->h_name), own);
  ASSERT_NE(host->h_aliases, nullptr);
  EXPECT_EQ(host->h_aliases[0], nullptr);
  EXPECT_EQ(host->h_addrtype, QV_AF_INET);
  EXPECT_EQ(host->h_length, 4);
  const auto list = Addresses(host);
  ASSERT_FALSE(list.empty());
  // Loopback addresses are left out; the loopback address stands alone when nothing else is up.
  if (list == std::vector<std::string>{"127.0.0.1"}) return;
  // rfind with position 0 tests for a prefix, so any address starting with "127." fails here.
  for (const auto& a : list) EXPECT_NE(a.rfind("127.", 0), 0u) << a;
}

TEST_F(HostNameTest, NumericNameGivesItsAddress) {
  const QvHostEnt* host = ws.gethostbyname("198.51.100.7");
  ASSERT_NE(host, nullptr) << ws.WSAGetLastError();
  EXPECT_EQ(Addresses(host), std::vector<std::string>{"198.51.100.7"});
  EXPECT_EQ(host->h_addrtype, QV_AF_INET);
  EXPECT_EQ(host->h_length, 4);
}

TEST_F(HostNameTest, RecordNameCanBeLookedUpAgain) {
  // The name passed in lives in the very record the call refills.
  const QvHostEnt* first = ws.gethostbyname(NodeName().c_str());
  ASSERT_NE(first, nullptr);
  const auto firstList = Addresses(first);
  // Looking up h_name again must give the same name and addresses, which only holds if the
  // argument is read before the record is refilled.
  const QvHostEnt* again = ws.gethostbyname(first->h_name);
  ASSERT_NE(again, nullptr) << ws.WSAGetLastError();
  EXPECT_EQ(std::string(again->h_name), NodeName());
  EXPECT_EQ(Addresses(again), firstList);
}

// The second thread's lookup must give a record at a different address and must leave the first
// thread's record as it was.
TEST_F(HostNameTest, EachThreadHasItsOwnRecord) {
  const QvHostEnt* mine = ws.gethostbyname("192.0.2.10");
  ASSERT_NE(mine, nullptr);
  const QvHostEnt* theirs = nullptr;
  std::string theirName;
  std::thread([&] {
    theirs = ws.gethostbyname("203.0.113.20");
    // The address is turned into text while still inside the thread that made the lookup.
    if (theirs) theirName = AddressText(theirs->h_addr_list[0]);
  }).join();
  EXPECT_EQ(theirName, "203.0.113.20");
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(Addresses(mine), std::vector<std::string>{"192.0.2.10"});
}

}  // namespace
