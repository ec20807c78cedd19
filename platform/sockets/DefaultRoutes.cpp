#include "DefaultRoutes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvsock {

namespace {

constexpr std::size_t kAlign = 4;  // messages and attributes both start on four-byte boundaries

constexpr std::size_t Aligned(std::size_t n) {
  return (n + kAlign - 1) & ~(kAlign - 1);
}

template <typename T>
T Read(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The routes the kernel would send traffic along: /proc/net/route leaves broadcast and multicast
// routes out and marks unreachable and prohibit ones as rejecting; a blackhole or throw route has no
// interface and so never names one.
bool CarriesTraffic(unsigned char type) {
  return type != RTN_BROADCAST && type != RTN_MULTICAST && type != RTN_UNREACHABLE && type != RTN_PROHIBIT;
}

}  // namespace

DefaultRouteCollector::State DefaultRouteCollector::Take(const unsigned char* data, std::size_t size) {
  std::size_t at = 0;
  while (state_ == State::Reading && size - at >= sizeof(nlmsghdr)) {
    const auto header = Read<nlmsghdr>(data + at);
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at) return state_ = State::Failed;
    const unsigned char* payload = data + at + sizeof header;
    const std::size_t payloadSize = header.nlmsg_len - sizeof header;
    at += std::min<std::size_t>(Aligned(header.nlmsg_len), size - at);
    if (header.nlmsg_seq != sequence_) continue;  // not an answer to this request
    switch (header.nlmsg_type) {
      case NLMSG_DONE:
        state_ = State::Complete;
        break;
      case NLMSG_ERROR:
        // A zero error is an acknowledgement; anything else means there is no dump.
        if (payloadSize < sizeof(int) || Read<int>(payload) != 0) state_ = State::Failed;
        break;
      case RTM_NEWROUTE:
        TakeRoute(payload, payloadSize);
        break;
      default:
        break;
    }
  }
  return state_;
}

void DefaultRouteCollector::TakeRoute(const unsigned char* payload, std::size_t size) {
  if (size < sizeof(rtmsg)) {
    state_ = State::Failed;
    return;
  }
  const auto route = Read<rtmsg>(payload);
  if (route.rtm_family != AF_INET) return;
  uint32_t table = route.rtm_table;
  uint32_t destination = 0, metric = 0;
  int ifindex = 0;
  for (std::size_t at = Aligned(sizeof route); at < size && size - at >= sizeof(rtattr);) {
    const auto attribute = Read<rtattr>(payload + at);
    if (attribute.rta_len < sizeof attribute || attribute.rta_len > size - at) break;
    const unsigned char* value = payload + at + sizeof attribute;
    const std::size_t valueSize = attribute.rta_len - sizeof attribute;
    switch (attribute.rta_type) {
      case RTA_TABLE:
        if (valueSize >= 4) table = Read<uint32_t>(value);
        break;
      case RTA_DST:
        if (valueSize >= 4) destination = Read<uint32_t>(value);
        break;
      case RTA_PRIORITY:
        if (valueSize >= 4) metric = Read<uint32_t>(value);
        break;
      case RTA_OIF:
        if (valueSize >= 4) ifindex = Read<int>(value);
        break;
      case RTA_MULTIPATH:
        // Several next hops: the route goes with the interface of the first, as /proc/net/route has it.
        if (valueSize >= sizeof(rtnexthop) && ifindex == 0) ifindex = Read<rtnexthop>(value).rtnh_ifindex;
        break;
      default:
        break;
    }
    at += Aligned(attribute.rta_len);
  }
  if (table != RT_TABLE_MAIN) return;
  // The kernel gives the destination only for a prefix longer than 0. A route to any other
  // destination than 0 lies past the leaf that holds the default routes.
  if (destination != 0) {
    if (sorted_) state_ = State::Complete;
    return;
  }
  if (route.rtm_dst_len != 0 || !CarriesTraffic(route.rtm_type) || ifindex <= 0) return;
  routes_.push_back({ifindex, metric});
}

namespace {

class Socket {
 public:
  Socket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~Socket() {
    // Closing ends a dump that was left unfinished: the kernel walks no further.
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

struct DumpRequest {
  nlmsghdr header;
  rtmsg route;
};

}  // namespace

bool ReadDefaultRoutes(std::vector<RouteThrough>& routes) {
  routes.clear();
  const Socket socket;
  if (socket.Fd() < 0) return false;
  const int on = 1;
  const bool strict = setsockopt(socket.Fd(), SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on) == 0;
  // The smallest receive buffer there is: while the batch being read is still queued, the kernel
  // prepares no further batch that would go unread.
  const int smallest = 1;
  setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);

  DumpRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_INET;
  request.route.rtm_table = RT_TABLE_MAIN;  // with strict checking, the kernel dumps this table alone
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(socket.Fd(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                  sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return false;

  DefaultRouteCollector collector(strict, request.header.nlmsg_seq);
  std::vector<unsigned char> buffer(32768);
  while (collector.Current() == DefaultRouteCollector::State::Reading) {
    // The kernel answers within the calls that ask: a batch is queued when the request is sent and
    // the next when one is taken. Nothing is ever waited for, so a lookup cannot hang on it.
    const ssize_t n = recv(socket.Fd(), buffer.data(), buffer.size(), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) > buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (collector.Take(buffer.data(), static_cast<std::size_t>(n)) != DefaultRouteCollector::State::Reading)
      break;
    while (recv(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
  }
  if (collector.Current() != DefaultRouteCollector::State::Complete) return false;
  routes = collector.Routes();
  return true;
}

}  // namespace qvsock
