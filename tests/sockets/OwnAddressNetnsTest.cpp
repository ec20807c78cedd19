// The machine's own name answered from real interfaces and routes, inside network namespaces the
// test makes. The probe runs in the namespace and looks the name up through the module.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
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

// `route add` lines for `count` routes through the device that are no default routes: host routes
// in 203.0.113.0/24, each address with several metrics, from `metric` up. They are all added as
// "static", which is how the cases below take away what they added.
std::vector<std::string> OtherRoutes(const std::string& device, int count, int metric = 1000) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back("route add 203.0.113." + std::to_string(i % 256) + "/32 dev " + device + " metric " +
                    std::to_string(metric + i / 256) + " proto static");
  return lines;
}

// `count` default routes through the device, metrics from `metric` up.
std::vector<std::string> DefaultRoutes(const std::string& device, const std::string& via, int count,
                                       int metric) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back("route add default via " + via + " dev " + device + " metric " +
                    std::to_string(metric + i) + " proto static");
  return lines;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct TableCase {
  const char* what;
  std::vector<std::string> commands;  // `ip -batch` lines
  Addresses expected;
  std::vector<std::string> undo = {};  // what flushing the static routes of the main table leaves
};

// Only the main table's default routes that carry traffic rank an interface, by its lowest metric;
// whatever else the tables hold, and however many routes they hold, changes nothing.
TEST_F(OwnAddressNetnsTest, OnlyUsableDefaultRoutesOfTheMainTableRankTheInterfaces) {
  ASSERT_NO_FATAL_FAILURE(
      MakeInterfaces({{"a0", "192.0.2.1/24"}, {"a1", "198.51.100.1/24"}, {"a2", "203.0.113.1/24"}}));
  const std::string g0 = "192.0.2.254", g1 = "198.51.100.254", g2 = "203.0.113.254";
  const Addresses enumerated{"192.0.2.1", "198.51.100.1", "203.0.113.1"};
  const std::vector<TableCase> cases = {
      {"several default routes: each interface by its lowest metric",
       Joined({DefaultRoutes("a0", g0, 1, 300), DefaultRoutes("a1", g1, 1, 100),
               DefaultRoutes("a2", g2, 1, 200), DefaultRoutes("a2", g2, 1, 20)}),
       {"203.0.113.1", "198.51.100.1", "192.0.2.1"}},
      {"equal metrics keep the enumeration order",
       {"route append default via " + g2 + " dev a2 metric 7 proto static",
        "route append default via " + g1 + " dev a1 metric 7 proto static"},
       {"198.51.100.1", "203.0.113.1", "192.0.2.1"}},
      {"a default route of another table, even one a rule sends all traffic to",
       {"route add default via " + g2 + " dev a2 metric 1 table 100 proto static",
        "rule add pref 100 lookup 100", "route add default via " + g1 + " dev a1 metric 500 proto static"},
       {"198.51.100.1", "192.0.2.1", "203.0.113.1"},
       {"rule del pref 100", "route flush table 100"}},
      {"unreachable, prohibit, blackhole and throw default routes below the usable one",
       {"route add unreachable default metric 1 proto static",
        "route add prohibit default metric 2 proto static",
        "route add blackhole default metric 3 proto static", "route add throw default metric 4 proto static",
        "route add default via " + g2 + " dev a2 metric 50 proto static"},
       {"203.0.113.1", "192.0.2.1", "198.51.100.1"}},
      {"a default route with two next hops goes with the first",
       {"route add default metric 10 proto static nexthop via " + g2 + " dev a2 nexthop via " + g0 +
            " dev a0",
        "route add default via " + g1 + " dev a1 metric 20 proto static"},
       {"203.0.113.1", "198.51.100.1", "192.0.2.1"}},
      {"routes to 0.0.0.0/8 and 0.0.0.0/1 are no default routes",
       {"route add 0.0.0.0/8 via " + g2 + " dev a2 proto static",
        "route add 0.0.0.0/1 via " + g2 + " dev a2 proto static",
        "route add default via " + g1 + " dev a1 metric 100 proto static"},
       {"198.51.100.1", "192.0.2.1", "203.0.113.1"}},
      {"400 default routes through one interface, then one through another",
       Joined({DefaultRoutes("a0", g0, 400, 100), DefaultRoutes("a2", g2, 1, 600)}),
       {"192.0.2.1", "203.0.113.1", "198.51.100.1"}},
      {"10,240 other routes",
       Joined({OtherRoutes("a0", 10240), DefaultRoutes("a2", g2, 1, 100), DefaultRoutes("a1", g1, 1, 200)}),
       {"203.0.113.1", "198.51.100.1", "192.0.2.1"}},
      {"10,240 other routes and no default route", OtherRoutes("a1", 10240), enumerated},
  };
  ProbeProcess& probe = StartProbe(host);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(IpBatch(host, c.commands));
    EXPECT_EQ(Own(probe), c.expected);
    ASSERT_TRUE(Ip(host, {"-4", "route", "flush", "proto", "static"}));
    if (!c.undo.empty()) {
      ASSERT_TRUE(IpBatch(host, c.undo));
    }
  }
  EXPECT_EQ(Own(probe), enumerated) << "everything added was taken away again";
}

// How many system calls each lookup made, from an strace log of the probe: the calls between the
// read of a command and the write of its answer.
std::vector<int> CallsPerLookup(const std::string& log) {
  std::vector<int> counts;
  std::ifstream lines(log);
  std::string line;
  int calls = -1;
  while (std::getline(lines, line)) {
    if (line.rfind("read(0,", 0) == 0) {
      calls = 0;
    } else if (line.rfind("write(1,", 0) == 0 && calls >= 0) {
      counts.push_back(calls);
      calls = -1;
    } else if (calls >= 0 && line.find('(') != std::string::npos) {
      ++calls;
    }
  }
  return counts;
}

// The work of one lookup does not grow with the routing table: counted in system calls, which do
// not depend on the speed of the machine.
TEST_F(OwnAddressNetnsTest, ALookupMakesAsManySystemCallsWith10000RoutesAsWith10) {
  if (CommandOutput({"strace", "-V"}).empty()) GTEST_SKIP() << "needs strace";
  ASSERT_NO_FATAL_FAILURE(MakeInterfaces({{"a0", "192.0.2.1/24"}, {"a1", "198.51.100.1/24"}}));
  ASSERT_TRUE(IpBatch(host, Joined({DefaultRoutes("a1", "198.51.100.254", 2, 100), OtherRoutes("a0", 8)})));
  char name[] = "/tmp/qvsock-trace-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string log = name;
  {
    ProbeProcess probe(host, {"strace", "-o", log});
    EXPECT_EQ(Own(probe), (Addresses{"198.51.100.1", "192.0.2.1"}));
    EXPECT_EQ(Own(probe), (Addresses{"198.51.100.1", "192.0.2.1"}));
    ASSERT_TRUE(IpBatch(host, OtherRoutes("a0", 10240, 2000)));
    EXPECT_EQ(Own(probe), (Addresses{"198.51.100.1", "192.0.2.1"}));
  }  // the probe ends here, and strace with it
  const std::vector<int> calls = CallsPerLookup(log);
  std::remove(log.c_str());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_GT(calls[1], 0);
  // The second lookup is the measure (the first sets up what later ones reuse); a few calls of
  // slack for the memory allocator.
  EXPECT_LE(calls[2], calls[1] + 3) << "with 10 routes " << calls[1] << " calls, with 10,250 " << calls[2];
}

}  // namespace
