#include "OwnAddresses.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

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

bool ReadWholeFile(const char* path, std::string& text) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return n == 0;
}

std::string ReadRouteTable() {
  // The calling thread's own view first, so the table matches the namespace the interface list
  // comes from; older kernels only have the process-wide one.
  std::string text;
  if (ReadWholeFile("/proc/thread-self/net/route", text)) return text;
  text.clear();
  ReadWholeFile("/proc/net/route", text);
  return text;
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

std::vector<DefaultRoute> ParseDefaultRoutes(std::string_view routeTable) {
  std::vector<DefaultRoute> routes;
  std::istringstream lines{std::string(routeTable)};
  std::string line;
  std::getline(lines, line);  // the column headings
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device;
    uint32_t destination = 0, gateway = 0, flags = 0, mask = 0;
    long refCount = 0, use = 0;
    uint64_t metric = 0;
    fields >> device >> std::hex >> destination >> gateway >> flags >> std::dec >> refCount >> use >>
        metric >> std::hex >> mask;
    if (!fields) continue;
    if (destination != 0 || mask != 0) continue;
    if (!(flags & RTF_UP) || (flags & RTF_REJECT)) continue;
    routes.push_back({device, static_cast<uint32_t>(std::min<uint64_t>(metric, 0xffffffffu))});
  }
  return routes;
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
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    sockaddr_in in;
    std::memcpy(&in, a->ifa_addr, sizeof in);
    addresses.push_back({a->ifa_name, a->ifa_flags, in.sin_addr.s_addr});
  }
  result = OrderOwnAddresses(addresses, ParseDefaultRoutes(ReadRouteTable()));
  if (result.empty()) result.push_back(NetworkOrder(kLoopback));
  return true;
}

}  // namespace qvsock
