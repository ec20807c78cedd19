// What the tests look at in their own process: its threads, and a way to make the system refuse
// a new one.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quorvel_test {

// The threads the process has right now.
inline int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Leaves the process so little address space that the system cannot give a new thread its stack.
// For a child process that ends soon after: nothing sizeable can be allocated any more.
inline void LimitAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{now + (1u << 20), now + (1u << 20)};
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace quorvel_test
