// The byte-order and dotted-address conversions of the sockets module. They need no start-up.
#include <cstring>
#include <string>

#include "CaseName.h"
#include "ModuleTest.h"

namespace {

using ConversionTest = ModuleTest;

// Lists the bytes at p in memory order as decimal numbers, each followed by a space. Comparisons
// therefore check the memory layout, not the value, whatever the host's byte order.
std::string Bytes(const void* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += std::to_string(static_cast<const unsigned char*>(p)[i]) + " ";
  return s;
}

// 0x01020304 must lie in memory as 1 2 3 4 on any host, and converting back must restore the
// value.
TEST_F(ConversionTest, ByteOrderPutsTheHighByteFirst) {
  const uint32_t l = ws.htonl(0x01020304u);
  EXPECT_EQ(Bytes(&l, 4), "1 2 3 4 ");
  const uint16_t s = ws.htons(0x0102);
  EXPECT_EQ(Bytes(&s, 2), "1 2 ");
  EXPECT_EQ(ws.ntohl(l), 0x01020304u);
  EXPECT_EQ(ws.ntohs(s), 0x0102);
}

// bytes is the expected address in memory order; it is unused when valid is false.
struct ParseCase {
  const char* text;
  bool valid;
  unsigned char bytes[4];
};

class InetAddrTest : public ModuleTest, public ::testing::WithParamInterface<ParseCase> {};

// CaseName builds each case's name from its index and text. "0xc0.0.0x2.1" at index 3 becomes
// "3_0xc0_0_0x2_1", and the empty text at index 8 becomes "8_".
INSTANTIATE_TEST_SUITE_P(
    Texts, InetAddrTest,
    ::testing::Values(ParseCase{"192.0.2.1", true, {192, 0, 2, 1}}, ParseCase{"0.0.0.0", true, {0, 0, 0, 0}},
                      ParseCase{"255.255.255.254", true, {255, 255, 255, 254}},
                      ParseCase{"0xc0.0.0x2.1", true, {192, 0, 2, 1}},  // hexadecimal parts
                      ParseCase{"0300.0.02.01", true, {192, 0, 2, 1}},  // octal parts
                      ParseCase{"192.0.513", true, {192, 0, 2, 1}},     // last part of 16 bits
                      ParseCase{"192.513", true, {192, 0, 2, 1}},       // last part of 24 bits
                      ParseCase{"3221225985", true, {192, 0, 2, 1}},    // one part of 32 bits
                      ParseCase{"", false, {}}, ParseCase{"1.2.3.4.5", false, {}},
                      ParseCase{"256.0.0.1", false, {}}, ParseCase{"1.2.3.256", false, {}},
                      ParseCase{"1.2.65536", false, {}}, ParseCase{"1.16777216", false, {}},
                      ParseCase{"4294967296", false, {}}, ParseCase{"1..2.3", false, {}},
                      ParseCase{"1.2.3.", false, {}}, ParseCase{".1.2.3", false, {}},
                      ParseCase{"08.1.1.1", false, {}},  // not an octal digit
                      ParseCase{"0x.1.1.1", false, {}}, ParseCase{" 1.2.3.4", false, {}},
                      ParseCase{"1.2.3.4 ", false, {}}, ParseCase{"-1.2.3.4", false, {}},
                      ParseCase{"host.example", false, {}}),
    [](const auto& testCase) { return CaseName(testCase.index, testCase.param.text); });

// A rejected text must give QV_INADDR_NONE; an accepted one is compared byte by byte as it lies in
// memory.
TEST_P(InetAddrTest, ParsesDottedForms) {
  const ParseCase c = GetParam();
  const uint32_t address = ws.inet_addr(c.text);
  if (!c.valid) {
    EXPECT_EQ(address, QV_INADDR_NONE) << c.text;
    return;
  }
  EXPECT_EQ(Bytes(&address, 4), Bytes(c.bytes, 4)) << c.text;
}

// A null pointer is handled like an unparsable text.
TEST_F(ConversionTest, InetAddrOfNoTextIsNone) {
  EXPECT_EQ(ws.inet_addr(nullptr), QV_INADDR_NONE);
}

TEST_F(ConversionTest, InetNtoaWritesEachByteWithoutPadding) {
  struct {
    unsigned char bytes[4];
    const char* text;
  } cases[] = {{{127, 0, 0, 1}, "127.0.0.1"},
               {{0, 0, 0, 0}, "0.0.0.0"},
               {{255, 255, 255, 255}, "255.255.255.255"},
               {{192, 0, 2, 10}, "192.0.2.10"}};
  for (const auto& c : cases) {
    QvInAddr in;
    // The bytes go into address in the order inet_ntoa must print them.
    std::memcpy(&in.address, c.bytes, 4);
    EXPECT_STREQ(ws.inet_ntoa(in), c.text);
  }
}

}  // namespace
