/* What passes between the program and a Winsock 1.1 compatible sockets module: the records and the
 * calling shape of the entry points the program uses. Declared here from the published interface of
 * Windows Sockets 1.1; the module under this folder and the stand-in modules of the tests build
 * against it, and the program's stack reads it. C and C++ alike. */
#ifndef QUORVEL_WINSOCK_ABI_H
#define QUORVEL_WINSOCK_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QV_WSAAPI __stdcall
#else
#define QV_WSAAPI
#endif

#define QV_WSADESCRIPTION_LEN 256
#define QV_WSASYS_STATUS_LEN 128

#if defined(_WIN64)
/* The start-up reply as the 64-bit system library writes it: the limits and the vendor pointer
 * come before the texts, and the record is 408 bytes. Read by field name, as everywhere else. */
typedef struct QvWSAData {
  uint16_t wVersion;
  uint16_t wHighVersion;
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[QV_WSADESCRIPTION_LEN + 1];
  char szSystemStatus[QV_WSASYS_STATUS_LEN + 1];
} QvWSAData;
#define QV_WSADATA_SIZE 408
#else
/* The start-up reply in its 400-byte form: versions hold the major number in the low byte and the
 * minor number in the high byte. The vendor field is kept 32 bits wide so the record has the same
 * size and offsets on every platform; nothing reads it. */
typedef struct QvWSAData {
  uint16_t wVersion;
  uint16_t wHighVersion;
  char szDescription[QV_WSADESCRIPTION_LEN + 1];
  char szSystemStatus[QV_WSASYS_STATUS_LEN + 1];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  uint32_t lpVendorInfo;
} QvWSAData;
#define QV_WSADATA_SIZE 400
#endif

/* A host record: the address list is a sequence of pointers to four-byte addresses in network
 * order, ended by a null pointer. */
typedef struct QvHostEnt {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
} QvHostEnt;

#define QV_SOCKET_ERROR (-1)
#define QV_AF_INET 2

/* Error codes the module reports through WSAGetLastError. */
#define QV_WSAEFAULT 10014
#define QV_WSAEINVAL 10022
#define QV_WSAENETDOWN 10050
#define QV_WSAENOBUFS 10055
#define QV_WSASYSNOTREADY 10091
#define QV_WSAVERNOTSUPPORTED 10092
#define QV_WSANOTINITIALISED 10093
#define QV_WSAHOST_NOT_FOUND 11001
#define QV_WSATRY_AGAIN 11002
#define QV_WSANO_RECOVERY 11003
#define QV_WSANO_DATA 11004

typedef int(QV_WSAAPI* QvWSAStartupFn)(uint16_t wVersionRequested, QvWSAData* lpWSAData);
typedef int(QV_WSAAPI* QvWSACleanupFn)(void);
typedef int(QV_WSAAPI* QvWSACancelBlockingCallFn)(void);
typedef int(QV_WSAAPI* QvWSAGetLastErrorFn)(void);
typedef int(QV_WSAAPI* QvGethostnameFn)(char* name, int namelen);
typedef QvHostEnt*(QV_WSAAPI* QvGethostbynameFn)(const char* name);

/* Further entry points of the module for Linux; the program binds them by name but does not call
 * them. An address is 32 bits in network order, as the published record holds it. */
typedef struct QvInAddr {
  uint32_t address; /* not s_addr: some system headers make that name a macro */
} QvInAddr;

#define QV_INADDR_NONE 0xffffffffu

typedef void(QV_WSAAPI* QvWSASetLastErrorFn)(int error);
typedef int(QV_WSAAPI* QvWSAIsBlockingFn)(void);
typedef uint32_t(QV_WSAAPI* QvHtonlFn)(uint32_t hostlong);
typedef uint16_t(QV_WSAAPI* QvHtonsFn)(uint16_t hostshort);
typedef uint32_t(QV_WSAAPI* QvNtohlFn)(uint32_t netlong);
typedef uint16_t(QV_WSAAPI* QvNtohsFn)(uint16_t netshort);
typedef uint32_t(QV_WSAAPI* QvInetAddrFn)(const char* cp);
typedef char*(QV_WSAAPI* QvInetNtoaFn)(QvInAddr in);

#ifdef __cplusplus
static_assert(sizeof(QvWSAData) == QV_WSADATA_SIZE, "the start-up reply's size");
}
#else
_Static_assert(sizeof(QvWSAData) == QV_WSADATA_SIZE, "the start-up reply's size");
#endif

#endif
