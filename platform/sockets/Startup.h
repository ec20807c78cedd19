// The module's process-wide start-up count and each thread's last error.
#pragma once

#include <cstdint>

#include "WinsockAbi.h"

namespace qvsock {

// The version this module offers at most: 2.2, major number in the low byte.
constexpr uint16_t kHighestVersion = 0x0202;
constexpr uint16_t kLowestVersion = 0x0101;

constexpr char kDescription[] = "Quorvel Sockets 1.1 for Linux";
constexpr char kSystemStatus[] = "Running";
constexpr uint16_t kMaxSockets = 32767;
// The largest UDP payload over IPv4: 65535 less the IP and UDP headers.
constexpr uint16_t kMaxUdpDatagram = 65507;

// The version agreed for a request, or 0 when the request is below the lowest version offered.
uint16_t AgreedVersion(uint16_t requested);

// Starts one user of the module and fills the reply; gives 0 or the error code.
int Startup(uint16_t requested, QvWSAData* data);
// Ends one user; gives 0, or SOCKET_ERROR with the last error set when nobody had started.
int Cleanup();
// True while at least one start-up has not been cleaned up.
bool IsStarted();

// True when started; otherwise sets WSANOTINITIALISED as the thread's last error.
bool CheckStarted();

int LastError();
void SetLastError(int error);

// Sets the error and gives SOCKET_ERROR, for the calls that answer with an int.
inline int Fail(int error) {
  SetLastError(error);
  return QV_SOCKET_ERROR;
}

}  // namespace qvsock
