// The machine's own name answered from real interfaces and routes, inside network namespaces the
// test makes. The probe runs in the namespace and looks the name up through the module.
#include <string>
#include <vector>

#include "NetnsFixture.h"

namespace {

using Addresses = std::vector<std::string>;

class OwnAddressNetnsTest : public NetnsTest {
 protected:
  // The test namespace with one veth interface per address, each end up, the peers in a namespace
  // of their own.
  void MakeInterfaces(const std::vector<std::pair<std::string, std::string>>& devices) {
    host = AddNamespace("host");
    peers = AddNamespace("peer");
    ASSERT_FALSE(host.empty() || peers.empty());
    int n = 0;
    for (const auto& [device, address] : devices) {
      const std::string peer = "peer" + std::to_string(n++);
      ASSERT_TRUE(AddVeth(host, device, peers, peer));
      ASSERT_TRUE(Ip(host, {"addr", "add", address, "dev", device}));
      ASSERT_TRUE(Ip(host, {"link", "set", device, "up"}));
      ASSERT_TRUE(Ip(peers, {"link", "set", peer, "up"}));
    }
    for (const auto& d : devices) ASSERT_TRUE(WaitForCarrier(host, d.first, true));
  }

  Addresses Own(ProbeProcess& probe) {
    const ProbeReply reply = probe.Ask("own");
    EXPECT_TRUE(reply.ok) << "probe said: " << reply.raw;
    return reply.addresses;
  }

  std::string host, peers;
};

struct RouteCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> defaults;  // device, metric
  Addresses expected;
};

TEST_F(OwnAddressNetnsTest, DefaultRouteInterfaceComesFirstByLowestMetric) {
  // a0 is enumerated before a1; a2 is up but its peer is down, so it has no carrier.
  ASSERT_NO_FATAL_FAILURE(MakeInterfaces({{"a0", "192.0.2.1/24"}, {"a1", "198.51.100.1/24"}}));
  ASSERT_TRUE(AddVeth(host, "a2", peers, "peer2"));
  ASSERT_TRUE(Ip(host, {"addr", "add", "203.0.113.1/24", "dev", "a2"}));
  ASSERT_TRUE(Ip(host, {"link", "set", "a2", "up"}));
  ASSERT_TRUE(WaitForCarrier(host, "a2", false));

  const std::vector<RouteCase> cases = {
      {"the second interface's default route has the lowest metric",
       {{"a0", "200"}, {"a1", "100"}},
       {"198.51.100.1", "192.0.2.1"}},
      {"the first interface's default route has the lowest metric",
       {{"a0", "100"}, {"a1", "200"}},
       {"192.0.2.1", "198.51.100.1"}},
      {"only the second interface has a default route", {{"a1", "50"}}, {"198.51.100.1", "192.0.2.1"}},
      {"no default route: enumeration order", {}, {"192.0.2.1", "198.51.100.1"}},
      {"a default route through the interface without carrier",
       {{"a2", "1"}, {"a1", "5"}},
       {"198.51.100.1", "192.0.2.1"}},
  };
  const std::pair<std::string, std::string> gateways[] = {
      {"a0", "192.0.2.254"}, {"a1", "198.51.100.254"}, {"a2", "203.0.113.254"}};
  ProbeProcess& probe = StartProbe(host);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunCommand({"ip", "-n", host, "-4", "route", "flush", "exact", "0.0.0.0/0"});
    for (const auto& [device, metric] : c.defaults) {
      std::string via;
      for (const auto& g : gateways)
        if (g.first == device) via = g.second;
      // onlink: the route may go through an interface that has no carrier.
      ASSERT_TRUE(
          Ip(host, {"route", "add", "default", "via", via, "dev", device, "metric", metric, "onlink"}));
    }
    EXPECT_EQ(Own(probe), c.expected);
  }

  // Once its peer is up the third interface has a carrier and is listed, after the others.
  RunCommand({"ip", "-n", host, "-4", "route", "flush", "exact", "0.0.0.0/0"});
  ASSERT_TRUE(Ip(peers, {"link", "set", "peer2", "up"}));
  ASSERT_TRUE(WaitForCarrier(host, "a2", true));
  EXPECT_EQ(Own(probe), (Addresses{"192.0.2.1", "198.51.100.1", "203.0.113.1"}));
}

TEST_F(OwnAddressNetnsTest, AddressChangesAreSeenOnTheNextLookup) {
  ASSERT_NO_FATAL_FAILURE(MakeInterfaces({{"a0", "192.0.2.1/24"}}));
  ProbeProcess& probe = StartProbe(host);
  EXPECT_EQ(Own(probe), Addresses{"192.0.2.1"});

  ASSERT_TRUE(Ip(host, {"addr", "del", "192.0.2.1/24", "dev", "a0"}));
  ASSERT_TRUE(Ip(host, {"addr", "add", "192.0.2.77/24", "dev", "a0"}));
  EXPECT_EQ(Own(probe), Addresses{"192.0.2.77"});

  ASSERT_TRUE(Ip(host, {"addr", "add", "198.51.100.77/24", "dev", "a0"}));
  EXPECT_EQ(Own(probe), (Addresses{"192.0.2.77", "198.51.100.77"}));

  ASSERT_TRUE(Ip(host, {"link", "set", "a0", "down"}));
  EXPECT_EQ(Own(probe), Addresses{"127.0.0.1"});
}

TEST_F(OwnAddressNetnsTest, WithNoInterfaceUpOnlyTheLoopbackAddressIsGiven) {
  host = AddNamespace("bare");
  peers = AddNamespace("peer");
  ASSERT_FALSE(host.empty() || peers.empty());
  ProbeProcess& probe = StartProbe(host);

  const ProbeReply fresh = probe.Ask("own");
  ASSERT_TRUE(fresh.ok) << fresh.raw;
  EXPECT_EQ(fresh.addresses, Addresses{"127.0.0.1"}) << "only lo, and it is down";
  EXPECT_EQ(fresh.type, 2);
  EXPECT_EQ(fresh.length, 4);
  EXPECT_EQ(fresh.aliases, 0);

  ASSERT_TRUE(Ip(host, {"link", "set", "lo", "up"}));
  EXPECT_EQ(Own(probe), Addresses{"127.0.0.1"}) << "lo up: loopback is never listed as such";

  ASSERT_TRUE(AddVeth(host, "a0", peers, "peer0"));
  ASSERT_TRUE(Ip(host, {"addr", "add", "192.0.2.1/24", "dev", "a0"}));
  EXPECT_EQ(Own(probe), Addresses{"127.0.0.1"}) << "an address on an interface that is down";

  ASSERT_TRUE(Ip(host, {"link", "set", "a0", "up"}));
  ASSERT_TRUE(WaitForCarrier(host, "a0", false));
  EXPECT_EQ(Own(probe), Addresses{"127.0.0.1"}) << "an interface that is up without a carrier";
}

}  // namespace
