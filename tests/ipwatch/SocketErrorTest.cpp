// Socket error messages, CheckSocketResult, ThrowSocketError and AddressToText.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "FakeModule.h"
#include "IdException.h"
#include "IdStack.h"
#include "IdStackWinsock.h"

namespace {

class SocketErrors : public ::testing::Test {
 protected:
  FakeModule fake{"two"};
  // Declared after `fake`, so the module is set up before the stack binds it and outlives the
  // stack.
  std::unique_ptr<TIdStack> stack = TIdStack::CreatePlatformStack();
};

// A code with the text expected for it.
struct Explanation {
  int code;
  const char* text;
};

// Byte for byte what the user is shown after the first line.
constexpr Explanation kTable[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
};
// Holds the entry count that the sweep below relies on.
static_assert(std::size(kTable) == 38);

// Unlisted codes give "", so their message is only the header line with its CR LF.
const char* Expected(int code) {
  for (const auto& e : kTable)
    if (e.code == code) return e.text;
  return "";
}

// The message is "Socket Error # ", the code, CR LF, then the table text. ASSERT_EQ stops at the
// first mismatch instead of reporting up to 1021 codes.
TEST_F(SocketErrors, EveryCodeFrom9990To11010HasExactlyItsTableText) {
  // Sweeping the whole range checks the 38 entries and every gap between and around them
  // (10005..10008, 10015..10021, 10025..10034, 10067 on) at once.
  for (int code = 9990; code <= 11010; ++code)
    ASSERT_EQ(stack->SocketErrorMessage(code),
              "Socket Error # " + std::to_string(code) + "\r\n" + Expected(code));
}

TEST_F(SocketErrors, MessagesOfNotableCodes) {
  // The trailing space after 10035 and the missing period of 10066 are kept. Zero, negatives and
  // INT_MIN print as plain signed decimals with no explanation.
  const Explanation cases[] = {
      {10035, "Socket Error # 10035\r\nOperation would block. "},
      {10066, "Socket Error # 10066\r\nDirectory not empty"},
      {10025, "Socket Error # 10025\r\n"},
      {0, "Socket Error # 0\r\n"},
      {10003, "Socket Error # 10003\r\n"},
      {10067, "Socket Error # 10067\r\n"},
      {11001, "Socket Error # 11001\r\n"},
      {-1, "Socket Error # -1\r\n"},
      {INT_MIN, "Socket Error # -2147483648\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stack->SocketErrorMessage(c.code), c.text) << c.code;
}

TEST_F(SocketErrors, CheckSocketResultPassesAnythingButMinusOneWithoutAsking) {
  fake.SetLastError(10050);
  // Only -1 counts as failure: -2 and INT_MIN pass too, and the last error is never asked for.
  for (int result : {0, 1, -2, INT_MAX, INT_MIN}) EXPECT_NO_THROW(stack->CheckSocketResult(result)) << result;
  EXPECT_EQ(fake.Calls("WSAGetLastError"), 0);
}

TEST_F(SocketErrors, CheckSocketResultThrowsTheLastErrorForMinusOne) {
  fake.SetLastError(10061);
  try {
    // For -1 the stack asks WSAGetLastError once and throws that code with its full message.
    stack->CheckSocketResult(-1);
    FAIL() << "-1 is a failure";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10061);
    EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
  }
  EXPECT_EQ(fake.Calls("WSAGetLastError"), 1);
}

TEST_F(SocketErrors, ThrowSocketErrorCarriesTheCodeOfItsMessageAndCallsNothing) {
  // Calls("*") totals calls across the module's entry points, so an unchanged total shows that
  // ThrowSocketError calls nothing in the module.
  const int before = fake.Calls("*");
  for (int code : {10035, 10093, 0}) {
    try {
      stack->ThrowSocketError(code);
      ADD_FAILURE() << "never returns";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), code);
      EXPECT_EQ(e.Message(), stack->SocketErrorMessage(code));
      // what() gives the same text as Message().
      EXPECT_STREQ(e.what(), e.Message().c_str());
    }
  }
  EXPECT_EQ(fake.Calls("*"), before);
}

// A stack class with its own wording: ThrowSocketError goes through the overridable operation.
class TStackWithOwnMessages : public TIdStackWinsock {
 public:
  // Overrides the wording. The base class's ThrowSocketError picks it up through the virtual call.
  std::string SocketErrorMessage(std::int32_t code) override { return "own " + std::to_string(code); }
};

TEST(SocketErrorMessages, ThrowSocketErrorUsesTheStacksOwnMessage) {
  FakeModule fake("two");
  TStackWithOwnMessages stack;
  try {
    stack.ThrowSocketError(10050);
    FAIL();
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.Message(), "own 10050");
  }
}

struct AddressCase {
  TIdIPv4Bytes bytes;
  const char* text;
};

TEST_F(SocketErrors, AddressToTextIsDottedDecimalWithoutPadding) {
  const AddressCase cases[] = {
      {{127, 0, 0, 1}, "127.0.0.1"},
      {{0, 0, 0, 0}, "0.0.0.0"},
      {{255, 255, 255, 255}, "255.255.255.255"},
      {{192, 0, 2, 10}, "192.0.2.10"},
      {{1, 2, 3, 4}, "1.2.3.4"},
      {{203, 0, 113, 200}, "203.0.113.200"},
      {{10, 100, 9, 99}, "10.100.9.99"},
      {{128, 129, 0, 7}, "128.129.0.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(stack->AddressToText(c.bytes), c.text);
  EXPECT_EQ(fake.Calls("stub"), 0) << "the library's own conversion is not used";
}

}  // namespace
