#include "OwnAddresses.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "DefaultRoutes.h"

namespace qvsock {

namespace {

// An interface counts when it is up and has a carrier: an interface whose cable is out (or whose
// peer is down) reaches nobody, and its address would be shown to the user as if it did.
bool Counts(unsigned flags) {
  return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
}

// The smallest metric of a default route through the device, or none.
uint64_t RouteRank(const std::string& device, const std::vector<DefaultRoute>& routes) {
  uint64_t best = std::numeric_limits<uint64_t>::max();
  for (const auto& route : routes)
    if (route.device == device) best = std::min<uint64_t>(best, route.metric);
  return best;
}

// The default routes by the names of their interfaces. The interface list's link entries give each
// interface's index; a route through an interface the list does not hold is left out, since no
// address of that interface is listed either.
std::vector<DefaultRoute> NamedDefaultRoutes(const std::map<int, std::string>& names) {
  std::vector<RouteThrough> routes;
  ReadDefaultRoutes(routes);
  std::vector<DefaultRoute> named;
  for (const auto& route : routes) {
    const auto name = names.find(route.ifindex);
    if (name != names.end()) named.push_back({name->second, route.metric});
  }
  return named;
}

constexpr uint32_t kLoopback = 0x7f000001;

uint32_t NetworkOrder(uint32_t host) {
  uint32_t net;
  const unsigned char bytes[4] = {static_cast<unsigned char>(host >> 24),
                                  static_cast<unsigned char>(host >> 16),
                                  static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
  std::memcpy(&net, bytes, sizeof net);
  return net;
}

}  // namespace

std::string DeviceOfLabel(std::string_view label) {
  return std::string(label.substr(0, label.find(':')));
}

std::vector<uint32_t> OrderOwnAddresses(const std::vector<InterfaceAddress>& addresses,
                                        const std::vector<DefaultRoute>& routes) {
  struct Ranked {
    uint64_t rank;
    uint32_t address;
  };
  std::vector<Ranked> kept;
  for (const auto& entry : addresses)
    if (Counts(entry.flags)) kept.push_back({RouteRank(DeviceOfLabel(entry.name), routes), entry.address});
  // Stable, so interfaces of equal rank (and all without a default route) keep the order in which
  // the system enumerates them.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
  std::vector<uint32_t> ordered;
  ordered.reserve(kept.size());
  for (const auto& k : kept) ordered.push_back(k.address);
  return ordered;
}

bool ReadOwnAddresses(std::vector<uint32_t>& result) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
  std::vector<InterfaceAddress> addresses;
  std::map<int, std::string> names;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name) continue;
    if (a->ifa_addr->sa_family == AF_PACKET) {
      sockaddr_ll link;
      std::memcpy(&link, a->ifa_addr, sizeof link);
      names[link.sll_ifindex] = a->ifa_name;
    } else if (a->ifa_addr->sa_family == AF_INET) {
      sockaddr_in in;
      std::memcpy(&in, a->ifa_addr, sizeof in);
      addresses.push_back({a->ifa_name, a->ifa_flags, in.sin_addr.s_addr});
    }
  }
  result = OrderOwnAddresses(addresses, NamedDefaultRoutes(names));
  if (result.empty()) result.push_back(NetworkOrder(kLoopback));
  return true;
}

}  // namespace qvsock
