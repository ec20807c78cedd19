// How the default routes are picked out of the kernel's route dump, on made-up answers: which
// routes count, and where reading may stop.
#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "DefaultRoutes.h"

namespace {

using qvsock::DefaultRouteCollector;
using qvsock::RouteThrough;
using State = DefaultRouteCollector::State;

// The collector is built with this number, and every made-up message carries it unless a case sets
// another. Only such messages count as answers to the collector's request.
constexpr uint32_t kSequence = 1;

// One route as the kernel describes it in a dump.
struct Route {
  // The defaults describe a usable default route: unicast, prefix length 0, main table, IPv4, the
  // collector's sequence. oif and metric stay absent until set, so each case adds only what it
  // varies.
  unsigned char type = RTN_UNICAST;
  unsigned char dstLen = 0;
  const char* destination = nullptr;  // given, as the kernel does, only with a prefix length
  unsigned char table = RT_TABLE_MAIN;
  std::optional<uint32_t> tableAttribute;
  std::optional<int> oif;
  std::optional<uint32_t> metric;
  std::vector<int> hops;  // next hops of a multipath route
  unsigned char family = AF_INET;
  uint32_t sequence = kSequence;

  // Each setter returns the route itself so cases can chain them, as in
  // Route().Oif(2).Metric(100).
  Route& Type(unsigned char v) {
    type = v;
    return *this;
  }
  Route& To(const char* v, unsigned char length) {
    destination = v;
    dstLen = length;
    return *this;
  }
  Route& Table(unsigned char v) {
    table = v;
    return *this;
  }
  Route& TableAttribute(uint32_t v) {
    tableAttribute = v;
    return *this;
  }
  Route& Oif(int v) {
    oif = v;
    return *this;
  }
  Route& Metric(uint32_t v) {
    metric = v;
    return *this;
  }
  Route& Hops(std::vector<int> v) {
    hops = std::move(v);
    return *this;
  }
  Route& Family(unsigned char v) {
    family = v;
    return *this;
  }
  Route& Sequence(uint32_t v) {
    sequence = v;
    return *this;
  }
};

// Pads with zeros to a multiple of 4, as netlink aligns messages and attributes: appending 5 bytes
// to an empty string leaves 8.
void Append(std::string& bytes, const void* data, std::size_t size) {
  bytes.append(static_cast<const char*>(data), size);
  bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0');
}

// The attribute's length counts its header and value but not the padding Append adds after it.
void Attribute(std::string& bytes, unsigned short type, const std::string& value) {
  const rtattr header{static_cast<unsigned short>(sizeof(rtattr) + value.size()), type};
  std::string attribute(reinterpret_cast<const char*>(&header), sizeof header);
  attribute += value;
  Append(bytes, attribute.data(), attribute.size());
}

template <typename T>
std::string Bytes(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The header is marked NLM_F_MULTI, as parts of a dump are. The payload is appended unpadded
// because route payloads are already built with Append.
std::string Message(unsigned short type, uint32_t sequence, const std::string& payload) {
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(sizeof header + payload.size());
  header.nlmsg_type = type;
  header.nlmsg_flags = NLM_F_MULTI;
  header.nlmsg_seq = sequence;
  std::string bytes;
  Append(bytes, &header, sizeof header);
  bytes += payload;
  return bytes;
}

// Writes the rtmsg header, then only the attributes that were set, in a fixed order: table,
// destination, metric, output interface, next hops.
std::string RouteMessage(const Route& r) {
  rtmsg route{};
  route.rtm_family = r.family;
  route.rtm_dst_len = r.dstLen;
  route.rtm_table = r.table;
  route.rtm_type = r.type;
  std::string payload;
  Append(payload, &route, sizeof route);
  if (r.tableAttribute) Attribute(payload, RTA_TABLE, Bytes(*r.tableAttribute));
  if (r.destination) {
    in_addr a{};
    inet_pton(AF_INET, r.destination, &a);
    Attribute(payload, RTA_DST, Bytes(a.s_addr));
  }
  if (r.metric) Attribute(payload, RTA_PRIORITY, Bytes(*r.metric));
  if (r.oif) Attribute(payload, RTA_OIF, Bytes(*r.oif));
  if (!r.hops.empty()) {
    std::string hops;
    for (int index : r.hops) {
      // Each next hop is a bare rtnexthop whose length is its own size, with no nested attributes,
      // so hops follow one another directly.
      rtnexthop hop{};
      hop.rtnh_len = sizeof hop;
      hop.rtnh_ifindex = index;
      hops += Bytes(hop);
    }
    Attribute(payload, RTA_MULTIPATH, hops);
  }
  return Message(RTM_NEWROUTE, r.sequence, payload);
}

// The end-of-dump message, with a four-byte zero payload.
std::string Done() {
  return Message(NLMSG_DONE, kSequence, Bytes(0));
}

// Code 0 makes this an acknowledgement rather than an error.
std::string Error(int code) {
  nlmsgerr error{};
  error.error = code;
  return Message(NLMSG_ERROR, kSequence, Bytes(error));
}

// Concatenates route messages and an optional tail such as Done() into what one read could return.
std::string Batch(const std::vector<Route>& routes, const std::string& tail = {}) {
  std::string bytes;
  for (const auto& r : routes) bytes += RouteMessage(r);
  return bytes + tail;
}

// sorted is passed to the collector. With true, the first main-table route to another destination
// ends the default routes; with false, only the end of the dump does. Expected routes are
// interface and metric pairs, in the order received.
struct CollectCase {
  const char* what;
  bool sorted;
  std::vector<std::string> batches;
  State state;
  std::vector<RouteThrough> routes;
};

class CollectorTest : public ::testing::TestWithParam<CollectCase> {};

// Each batch goes to its own Take, so the cases also check that the state carries over between
// reads.
TEST_P(CollectorTest, KeepsTheUsableDefaultRoutesOfTheMainTable) {
  const CollectCase& c = GetParam();
  DefaultRouteCollector collector(c.sorted, kSequence);
  for (const auto& batch : c.batches)
    collector.Take(reinterpret_cast<const unsigned char*>(batch.data()), batch.size());
  EXPECT_EQ(collector.Current(), c.state);
  EXPECT_EQ(collector.Routes(), c.routes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectorTest,
    ::testing::Values(
        CollectCase{
            "the first route to another destination ends the default routes",
            true,
            {Batch({Route().Oif(2).Metric(100), Route().Oif(3).Metric(50), Route().To("0.0.0.0", 8).Oif(4),
                    Route().To("192.0.2.0", 24).Oif(2), Route().Oif(5).Metric(1)})},
            State::Complete,
            {{2, 100}, {3, 50}}},
        CollectCase{"the end of the dump ends them; no metric is metric 0",
                    true,
                    {Batch({Route().Oif(7)}, Done())},
                    State::Complete,
                    {{7, 0}}},
        CollectCase{"more may follow in the next batch",
                    true,
                    {Batch({Route().Oif(2).Metric(10)}), Batch({Route().Oif(3).Metric(20)}),
                     Batch({Route().To("203.0.113.9", 32).Oif(3)})},
                    State::Complete,
                    {{2, 10}, {3, 20}}},
        CollectCase{
            "routes that reject traffic or name no interface are left out",
            true,
            {Batch({Route().Type(RTN_UNREACHABLE).Metric(1), Route().Type(RTN_PROHIBIT).Metric(2),
                    Route().Type(RTN_BLACKHOLE).Metric(3), Route().Type(RTN_THROW).Metric(4),
                    Route().Type(RTN_UNREACHABLE).Oif(9).Metric(5),
                    Route().Type(RTN_PROHIBIT).Oif(9).Metric(6), Route().Type(RTN_BROADCAST).Oif(9).Metric(7),
                    Route().Type(RTN_MULTICAST).Oif(9).Metric(8), Route().Type(RTN_LOCAL).Oif(4).Metric(9),
                    Route().Oif(0).Metric(10), Route().Oif(2).Metric(11)},
                   Done())},
            State::Complete,
            {{4, 9}, {2, 11}}},
        CollectCase{
            "other tables are left out, and the table attribute counts over the header's",
            true,
            {Batch({Route().Table(100).Oif(2), Route().Table(RT_TABLE_COMPAT).TableAttribute(1000).Oif(3),
                    Route().Table(RT_TABLE_MAIN).TableAttribute(100).Oif(4),
                    Route().Table(RT_TABLE_COMPAT).TableAttribute(RT_TABLE_MAIN).Oif(5),
                    Route().To("192.0.2.0", 24).Table(100).Oif(6), Route().Oif(7)},
                   Done())},
            State::Complete,
            {{5, 0}, {7, 0}}},
        CollectCase{"a route with several next hops goes with the first",
                    true,
                    {Batch({Route().Metric(5).Hops({6, 2})}, Done())},
                    State::Complete,
                    {{6, 5}}},
        CollectCase{"other families and answers to other requests are left out",
                    true,
                    {Batch({Route().Oif(2).Family(AF_INET6), Route().To("192.0.2.0", 24).Oif(2).Sequence(9),
                            Route().Oif(3)},
                           Done())},
                    State::Complete,
                    {{3, 0}}},
        CollectCase{"a dump of every table is read to its end",
                    false,
                    {Batch({Route().Oif(2).Metric(1), Route().To("192.0.2.0", 24).Oif(2),
                            Route().To("198.51.100.0", 24).Table(100).Oif(2), Route().Oif(3).Metric(2)}),
                     Batch({Route().Oif(4).Metric(3)}, Done())},
                    State::Complete,
                    {{2, 1}, {3, 2}, {4, 3}}},
        CollectCase{"an unfinished dump of every table is still being read",
                    false,
                    {Batch({Route().Oif(2), Route().To("192.0.2.0", 24).Oif(2)})},
                    State::Reading,
                    {{2, 0}}},
        CollectCase{"an error answer", true, {Error(-EINVAL)}, State::Failed, {}},
        CollectCase{"an acknowledgement is no error",
                    true,
                    {Error(0) + Batch({Route().Oif(2)}, Done())},
                    State::Complete,
                    {{2, 0}}},
        CollectCase{"a message longer than its batch",
                    true,
                    {Batch({Route().Oif(2)}).substr(0, 30)},
                    State::Failed,
                    {}},
        CollectCase{"a route message too short for its header",
                    true,
                    {Message(RTM_NEWROUTE, kSequence, "ab")},
                    State::Failed,
                    {}}),
    [](const auto& test) { return CaseName(test.index, test.param.what); });

// Nothing more is taken once the default routes are complete.
TEST(CollectorTest, TakesNothingAfterItIsComplete) {
  // The first batch completes the collector through its Done message.
  DefaultRouteCollector collector(true, kSequence);
  const std::string first = Batch({Route().Oif(2)}, Done());
  const std::string later = Batch({Route().Oif(3)});
  collector.Take(reinterpret_cast<const unsigned char*>(first.data()), first.size());
  // Take returns the state. Routes offered after completion are ignored, so the route through 3
  // never appears.
  EXPECT_EQ(collector.Take(reinterpret_cast<const unsigned char*>(later.data()), later.size()),
            State::Complete);
  EXPECT_EQ(collector.Routes(), (std::vector<RouteThrough>{{2, 0}}));
}

}  // namespace
