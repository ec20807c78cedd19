// The entry points of the sockets module, under the names the Winsock 1.1 interface gives them.
//
// These names are also glibc's (gethostname, gethostbyname, htonl, ...), and a call from inside the
// module to one of them would be bound to glibc's first. So nothing in the module calls an entry
// point: each one only hands over to the module's own functions, and this file includes no system
// header that declares those names. No exception leaves an entry point.
#include <new>

#include "AddressText.h"
#include "HostLookup.h"
#include "Startup.h"
#include "WinsockAbi.h"

#define QV_EXPORT __attribute__((visibility("default")))

extern "C" {

QV_EXPORT int QV_WSAAPI WSAStartup(uint16_t wVersionRequested, QvWSAData* lpWSAData) {
  return qvsock::Startup(wVersionRequested, lpWSAData);
}

QV_EXPORT int QV_WSAAPI WSACleanup(void) {
  return qvsock::Cleanup();
}

// Nothing in this module blocks while another call could cancel it, so there is never a blocking
// call in progress: the answer Winsock 1.1 gives for that is WSAEINVAL.
QV_EXPORT int QV_WSAAPI WSACancelBlockingCall(void) {
  if (!qvsock::CheckStarted()) return QV_SOCKET_ERROR;
  return qvsock::Fail(QV_WSAEINVAL);
}

QV_EXPORT int QV_WSAAPI WSAIsBlocking(void) {
  return 0;
}

QV_EXPORT int QV_WSAAPI WSAGetLastError(void) {
  return qvsock::LastError();
}

QV_EXPORT void QV_WSAAPI WSASetLastError(int iError) {
  qvsock::SetLastError(iError);
}

QV_EXPORT int QV_WSAAPI gethostname(char* name, int namelen) {
  try {
    return qvsock::GetHostName(name, namelen);
  } catch (...) {
    return qvsock::Fail(QV_WSAENOBUFS);
  }
}

QV_EXPORT QvHostEnt* QV_WSAAPI gethostbyname(const char* name) {
  try {
    return qvsock::GetHostByName(name);
  } catch (const std::bad_alloc&) {
    qvsock::SetLastError(QV_WSAENOBUFS);
  } catch (...) {
    qvsock::SetLastError(QV_WSANO_RECOVERY);
  }
  return nullptr;
}

// The conversions need no start-up: they touch nothing but their argument.
QV_EXPORT uint32_t QV_WSAAPI htonl(uint32_t hostlong) {
  return qvsock::SwapToNetwork32(hostlong);
}
QV_EXPORT uint16_t QV_WSAAPI htons(uint16_t hostshort) {
  return qvsock::SwapToNetwork16(hostshort);
}
QV_EXPORT uint32_t QV_WSAAPI ntohl(uint32_t netlong) {
  return qvsock::SwapToNetwork32(netlong);
}
QV_EXPORT uint16_t QV_WSAAPI ntohs(uint16_t netshort) {
  return qvsock::SwapToNetwork16(netshort);
}

QV_EXPORT uint32_t QV_WSAAPI inet_addr(const char* cp) {
  uint32_t address;
  return qvsock::ParseDottedAddress(cp, address) ? address : QV_INADDR_NONE;
}

QV_EXPORT char* QV_WSAAPI inet_ntoa(QvInAddr in) {
  return qvsock::FormatDottedAddress(in.address);
}

}  // extern "C"
