// What the tests look at in their own process: its threads, and a way to make the system refuse
// a new one.
#pragma once

#ifdef _WIN32

#include <windows.h>
// after windows.h
#include <tlhelp32.h>
// An old name of FreeLibrary in <windows.h>; the module loader has a FreeModule of its own.
#undef FreeModule

namespace quorvel_test {

// The threads the process has right now.
inline int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Windows has no limit on a process's address space to make a new thread fail with; the tests
// that need one are built for Linux only (QUORVEL_CAN_LIMIT_ADDRESS_SPACE).

}  // namespace quorvel_test

#else

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#define QUORVEL_CAN_LIMIT_ADDRESS_SPACE 1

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

#endif
