// Names other than the machine's own go to the system resolver, IPv4 only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvsock {

struct Resolution {
  int error = 0;  // 0, or the module's error code for the failure
  std::string canonicalName;
  std::vector<uint32_t> addresses;  // network byte order, each once, in the resolver's order
};

Resolution ResolveIPv4(const std::string& name);

// The module's error code for a failure code of getaddrinfo.
int ResolverErrorCode(int gaiError);

}  // namespace qvsock
