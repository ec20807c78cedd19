#include "Resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "WinsockAbi.h"

namespace qvsock {

namespace {

// Some sources (the hosts file among them) report a name that has only IPv6 addresses as unknown
// when asked for IPv4: asked again for any family, such a name is known, and it has no data.
bool HasOtherAddress(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return false;
  freeaddrinfo(list);
  return true;
}

}  // namespace

int ResolverErrorCode(int gaiError) {
  switch (gaiError) {
    case 0:
      return 0;
    case EAI_NONAME:
      return QV_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return QV_WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return QV_WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return QV_WSANO_DATA;
#endif
    default:
      // EAI_FAIL, and the failures that mean the lookup cannot be done at all.
      return QV_WSANO_RECOVERY;
  }
}

Resolution ResolveIPv4(const std::string& name) {
  Resolution result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  const int status = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (status != 0) {
    result.error = ResolverErrorCode(status);
    if (status == EAI_NONAME && HasOtherAddress(name)) result.error = QV_WSANO_DATA;
    return result;
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(list, freeaddrinfo);
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    if (result.canonicalName.empty() && a->ai_canonname) result.canonicalName = a->ai_canonname;
    sockaddr_in in;
    std::memcpy(&in, a->ai_addr, sizeof in);
    // The resolver gives each address once per socket type; the host record lists it once.
    const uint32_t address = in.sin_addr.s_addr;
    if (std::find(result.addresses.begin(), result.addresses.end(), address) == result.addresses.end())
      result.addresses.push_back(address);
  }
  if (result.addresses.empty()) result.error = QV_WSANO_DATA;
  if (result.canonicalName.empty()) result.canonicalName = name;
  return result;
}

}  // namespace qvsock
