#include "HostLookup.h"

#include <sys/utsname.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostRecord.h"
#include "OwnAddresses.h"
#include "Resolver.h"
#include "Startup.h"

namespace qvsock {

namespace {

bool NodeName(std::string& name) {
  utsname u;
  if (uname(&u) != 0) return false;
  name = u.nodename;
  return true;
}

}  // namespace

int GetHostName(char* buffer, int length) {
  if (!CheckStarted()) return QV_SOCKET_ERROR;
  if (!buffer || length <= 0) return Fail(QV_WSAEFAULT);
  std::string name;
  if (!NodeName(name)) return Fail(QV_WSAENETDOWN);
  if (name.size() + 1 > static_cast<std::size_t>(length)) return Fail(QV_WSAEFAULT);
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

QvHostEnt* GetHostByName(const char* name) {
  if (!CheckStarted()) return nullptr;
  if (!name) {
    SetLastError(QV_WSAEFAULT);
    return nullptr;
  }
  // Copied first: the caller may pass the name of the record this call is about to refill.
  const std::string wanted(name);
  std::string own;
  if (NodeName(own) && wanted == own) {
    // The machine's own name is answered from its interfaces, never from the resolver, which on
    // most machines maps it to a loopback address.
    std::vector<uint32_t> addresses;
    if (!ReadOwnAddresses(addresses)) {
      SetLastError(QV_WSAENETDOWN);
      return nullptr;
    }
    return FillHostRecord(own, addresses);
  }
  Resolution resolved = ResolveIPv4(wanted);
  if (resolved.error != 0) {
    SetLastError(resolved.error);
    return nullptr;
  }
  return FillHostRecord(resolved.canonicalName, resolved.addresses);
}

}  // namespace qvsock
