#include "Startup.h"

#include <atomic>
#include <cstring>

namespace qvsock {

namespace {

// Start-ups are counted for the whole process: any thread may start or clean up.
std::atomic<int> startups{0};

// Each thread has its own last error, as the calls that set it report to their own caller.
thread_local int lastError = 0;

int Major(uint16_t version) {
  return version & 0xff;
}
int Minor(uint16_t version) {
  return version >> 8;
}

// Orders versions by major number, then minor number.
int Compare(uint16_t a, uint16_t b) {
  if (Major(a) != Major(b)) return Major(a) < Major(b) ? -1 : 1;
  if (Minor(a) != Minor(b)) return Minor(a) < Minor(b) ? -1 : 1;
  return 0;
}

template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::strncpy(field, text, N - 1);
  field[N - 1] = '\0';
}

}  // namespace

uint16_t AgreedVersion(uint16_t requested) {
  if (Compare(requested, kLowestVersion) < 0) return 0;
  // A caller asking for more than we offer gets the highest we have and decides for itself.
  return Compare(requested, kHighestVersion) > 0 ? kHighestVersion : requested;
}

int Startup(uint16_t requested, QvWSAData* data) {
  // The start-up reports its failure as its result; the last error is set too, for callers that ask.
  if (!data) {
    SetLastError(QV_WSAEFAULT);
    return QV_WSAEFAULT;
  }
  const uint16_t agreed = AgreedVersion(requested);
  if (agreed == 0) {
    SetLastError(QV_WSAVERNOTSUPPORTED);
    return QV_WSAVERNOTSUPPORTED;
  }
  std::memset(data, 0, sizeof *data);
  data->wVersion = agreed;
  data->wHighVersion = kHighestVersion;
  CopyText(data->szDescription, kDescription);
  CopyText(data->szSystemStatus, kSystemStatus);
  data->iMaxSockets = kMaxSockets;
  data->iMaxUdpDg = kMaxUdpDatagram;
  data->lpVendorInfo = 0;
  startups.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int Cleanup() {
  int current = startups.load(std::memory_order_acquire);
  do {
    if (current <= 0) return Fail(QV_WSANOTINITIALISED);
  } while (!startups.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel));
  return 0;
}

bool IsStarted() {
  return startups.load(std::memory_order_acquire) > 0;
}

bool CheckStarted() {
  if (IsStarted()) return true;
  SetLastError(QV_WSANOTINITIALISED);
  return false;
}

int LastError() {
  return lastError;
}
void SetLastError(int error) {
  lastError = error;
}

}  // namespace qvsock
