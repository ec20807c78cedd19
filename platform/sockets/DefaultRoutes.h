// The default routes of the main routing table, asked of the kernel over rtnetlink at a cost that
// does not grow with the rest of the table.
//
// The kernel keeps a table's routes in a trie and dumps it in ascending order of the destination.
// Every default route (0.0.0.0/0) sits in the leaf of destination 0, which comes first: once the dump
// shows a route to any other destination, every default route has been seen, and the rest of the
// dump is never asked for. A dump filtered to one table needs strict checking of the request (Linux
// 4.20 and later); without it the whole dump is read and the main table's routes picked out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvsock {

// A usable default route of the main table: the interface of its first next hop, and its metric.
struct RouteThrough {
  int ifindex = 0;
  uint32_t metric = 0;

  bool operator==(const RouteThrough&) const = default;
};

// Takes the messages of a route dump batch by batch and keeps the default routes that carry
// traffic: unreachable and prohibit routes, routes without an interface (blackhole, throw) and
// broadcast or multicast ones are left out, as are routes of other tables.
class DefaultRouteCollector {
 public:
  enum class State { Reading, Complete, Failed };

  // `sorted`: the dump holds the main table alone, in the kernel's order, so the first route to
  // another destination ends the default routes. `sequence`: the request's sequence number.
  DefaultRouteCollector(bool sorted, uint32_t sequence) : sorted_(sorted), sequence_(sequence) {}

  // Takes one batch (one datagram) of netlink messages.
  State Take(const unsigned char* data, std::size_t size);

  State Current() const { return state_; }
  const std::vector<RouteThrough>& Routes() const { return routes_; }

 private:
  void TakeRoute(const unsigned char* payload, std::size_t size);

  bool sorted_;
  uint32_t sequence_;
  State state_ = State::Reading;
  std::vector<RouteThrough> routes_;
};

// Asks the kernel, in the calling thread's network namespace. False when it cannot be asked or the
// answer is broken; `routes` then holds nothing.
bool ReadDefaultRoutes(std::vector<RouteThrough>& routes);

}  // namespace qvsock
