// How the module orders the machine's own addresses, on made-up interface lists and routing
// tables: the cases that real namespaces make awkward to set up.
#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "OwnAddresses.h"

namespace {

using qvsock::DefaultRoute;
using qvsock::InterfaceAddress;

// Header line in the layout of /proc/net/route; the parser is given it ahead of the rows, as in
// the real file.
constexpr char kHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// An address is expected to be listed only if its interface has both flags; either one alone
// leaves it out, as the "down, carrierless" case checks.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

// Gives the address in network byte order as inet_pton stores it; text that does not parse leaves
// the zero-initialised value.
uint32_t Addr(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// Converts addresses back to dotted text so that failed expectations print readable values.
std::vector<std::string> Texts(const std::vector<uint32_t>& addresses) {
  std::vector<std::string> texts;
  for (uint32_t a : addresses) {
    char buffer[INET_ADDRSTRLEN];
    in_addr in{a};
    texts.push_back(inet_ntop(AF_INET, &in, buffer, sizeof buffer));
  }
  return texts;
}

// Only rows whose destination and mask are both zero are expected back, in table order, with the
// metric column read as a decimal number.
TEST(DefaultRoutesTest, ReadsTheDefaultRoutesOfTheTable) {
  const std::string table = std::string(kHeader) +
                            "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                            "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                            "wlan0\t00000000\t01006433\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
  // The metric is decimal, the other numbers hexadecimal; the on-link route is not a default.
  EXPECT_EQ(qvsock::ParseDefaultRoutes(table), (std::vector<DefaultRoute>{{"eth0", 100}, {"wlan0", 600}}));
}

TEST(DefaultRoutesTest, SkipsRoutesThatCarryNothing) {
  const std::string table = std::string(kHeader) +
                            "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"  // not up
                            "*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"     // unreachable
                            "eth1\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"  // 0.0.0.0/8
                            "eth2\t00000000\n"                                              // cut short
                            "eth3\t00000000\t00000000\t0001\t0\t0\t7\t00000000\t0\t0\t0\n";
  EXPECT_EQ(qvsock::ParseDefaultRoutes(table), (std::vector<DefaultRoute>{{"eth3", 7}}));
  // A header with no rows, or no text at all, gives no routes.
  EXPECT_TRUE(qvsock::ParseDefaultRoutes(kHeader).empty());
  EXPECT_TRUE(qvsock::ParseDefaultRoutes("").empty());
}

struct OrderCase {
  const char* what;
  std::vector<InterfaceAddress> addresses;
  std::vector<DefaultRoute> routes;
  std::vector<std::string> expected;
};

class OwnAddressOrderTest : public ::testing::TestWithParam<OrderCase> {};

// The addresses are given in enumeration order with the parsed default routes, and the result is
// compared as text.
TEST_P(OwnAddressOrderTest, OrdersByDefaultRouteThenEnumeration) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(Texts(qvsock::OrderOwnAddresses(c.addresses, c.routes)), c.expected) << c.what;
}

// Loopback comes first, so every case using this list also checks that it is dropped.
const std::vector<InterfaceAddress> kTwo = {{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, Addr("127.0.0.1")},
                                            {"eth0", kUp, Addr("192.0.2.10")},
                                            {"eth1", kUp, Addr("198.51.100.10")}};

// Worked cases: with eth0 at 300 and 10 and eth1 at 50, eth0's best metric of 10 puts it first.
// Equal metrics of 5 keep eth0 before eth1. A route through tun9 matches no listed device and
// changes nothing. eth1:1 ranks with eth1 and stays after it. Routes through eth0 (not up) and
// eth1 (not running) do not bring those interfaces back. Duplicate addresses are not merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnAddressOrderTest,
    ::testing::Values(
        OrderCase{"no default route: enumeration order, loopback left out",
                  kTwo,
                  {},
                  {"192.0.2.10", "198.51.100.10"}},
        OrderCase{"default route through the second", kTwo, {{"eth1", 0}}, {"198.51.100.10", "192.0.2.10"}},
        OrderCase{"lowest metric first, whatever the table order",
                  kTwo,
                  {{"eth0", 200}, {"eth1", 100}},
                  {"198.51.100.10", "192.0.2.10"}},
        OrderCase{"a device's best route counts",
                  kTwo,
                  {{"eth1", 50}, {"eth0", 300}, {"eth0", 10}},
                  {"192.0.2.10", "198.51.100.10"}},
        OrderCase{"equal metrics keep enumeration order",
                  kTwo,
                  {{"eth1", 5}, {"eth0", 5}},
                  {"192.0.2.10", "198.51.100.10"}},
        OrderCase{"route through an interface we do not list",
                  kTwo,
                  {{"tun9", 0}},
                  {"192.0.2.10", "198.51.100.10"}},
        OrderCase{"labelled addresses go with their device",
                  {{"eth0", kUp, Addr("192.0.2.10")},
                   {"eth1", kUp, Addr("198.51.100.10")},
                   {"eth1:1", kUp, Addr("198.51.100.11")},
                   {"eth2", kUp, Addr("203.0.113.10")}},
                  {{"eth1", 0}},
                  {"198.51.100.10", "198.51.100.11", "192.0.2.10", "203.0.113.10"}},
        OrderCase{"down, carrierless and loopback interfaces are left out",
                  {{"eth0", IFF_RUNNING, Addr("192.0.2.10")},
                   {"eth1", IFF_UP, Addr("192.0.2.11")},
                   {"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, Addr("127.0.0.1")},
                   {"lo:1", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, Addr("127.0.0.2")},
                   {"eth2", kUp, Addr("203.0.113.10")}},
                  {{"eth0", 0}, {"eth1", 0}},
                  {"203.0.113.10"}},
        OrderCase{"nothing left",
                  {{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, Addr("127.0.0.1")}},
                  {{"lo", 0}},
                  {}},
        OrderCase{"the same address on two interfaces is listed for each",
                  {{"eth0", kUp, Addr("192.0.2.10")}, {"eth1", kUp, Addr("192.0.2.10")}},
                  {},
                  {"192.0.2.10", "192.0.2.10"}}),
    [](const auto& testCase) { return CaseName(testCase.index, testCase.param.what); });

// The device is the label up to the colon; a label without a colon is its own device.
TEST(OwnAddressesTest, DeviceOfALabelIsItsPartBeforeTheColon) {
  EXPECT_EQ(qvsock::DeviceOfLabel("eth0:backup"), "eth0");
  EXPECT_EQ(qvsock::DeviceOfLabel("eth0"), "eth0");
}

}  // namespace
