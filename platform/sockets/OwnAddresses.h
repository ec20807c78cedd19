// The machine's own IPv4 addresses, as the module answers them for its own host name: the
// addresses of the interfaces that are up and have a carrier, loopback left out, those of the
// interfaces carrying a default route first (lowest metric first), then the others in the order
// the system enumerates them; "127.0.0.1" alone when there is none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvsock {

// One IPv4 address of an interface, as the interface list gives it.
struct InterfaceAddress {
  std::string name;      // the interface, or an address label such as "eth0:1"
  unsigned flags = 0;    // IFF_* flags of the interface
  uint32_t address = 0;  // network byte order
};

// A default route of the main routing table, by the name of its interface.
struct DefaultRoute {
  std::string device;
  uint32_t metric = 0;

  bool operator==(const DefaultRoute&) const = default;
};

// The addresses to answer, in order (without the loopback fallback).
std::vector<uint32_t> OrderOwnAddresses(const std::vector<InterfaceAddress>& addresses,
                                        const std::vector<DefaultRoute>& routes);

// The interface an address label belongs to: the label up to its first ':'.
std::string DeviceOfLabel(std::string_view label);

// Reads the interfaces and the routing table now and gives the ordered addresses, or the loopback
// address alone when there is none. Gives false when the interface list cannot be read.
bool ReadOwnAddresses(std::vector<uint32_t>& addresses);

}  // namespace qvsock
