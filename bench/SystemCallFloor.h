// The floor the benchmarks measure the program against: the system calls an own-name lookup
// cannot do without, made directly. A host-name read is a uname; an address lookup is a uname,
// the interface list (getifaddrs) and the routing table, read the way the sockets module reads it.
#pragma once

#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace floorcalls {

// Keeps the compiler from dropping the calls' results.
inline volatile std::size_t sink = 0;

inline void HostNameCalls() {
  utsname name;
  if (uname(&name) == 0) sink = sink + static_cast<unsigned char>(name.nodename[0]);
}

// Reads a file to its end in 4 KiB pieces; false when it cannot be opened or read.
inline bool ReadToEnd(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    sink = sink + static_cast<std::size_t>(n);
  }
  close(fd);
  return n == 0;
}

inline void AddressCalls() {
  HostNameCalls();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs* a = list; a; a = a->ifa_next) sink = sink + a->ifa_flags;
    freeifaddrs(list);
  }
  // The calling thread's view of the table first, the process-wide one where there is none.
  if (!ReadToEnd("/proc/thread-self/net/route")) ReadToEnd("/proc/net/route");
}

}  // namespace floorcalls
