/* A stand-in for the sockets module: answers the calls the stack makes with what the test has set
 * and counts every call. Built several times with different definitions, one module per folder:
 *   FAKE_ADDRESSES       the addresses the host name resolves to, "a.b.c.d,..." in record order
 *   FAKE_STARTUP_RESULT  what WSAStartup gives (0: started)
 *   FAKE_RESOLVE_ERROR   when not 0, gethostbyname gives no record and this becomes the last error
 *   FAKE_LAST_ERROR      what WSAGetLastError gives before any call failed
 *   FAKE_WITHOUT_<name>  leaves that entry point out of the exports
 * Tests reach the fake_* control functions through the module loader, like the stack does. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "WinsockAbi.h"

#ifndef FAKE_ADDRESSES
#define FAKE_ADDRESSES "192.0.2.1,198.51.100.7"
#endif
#ifndef FAKE_STARTUP_RESULT
#define FAKE_STARTUP_RESULT 0
#endif
#ifndef FAKE_RESOLVE_ERROR
#define FAKE_RESOLVE_ERROR 0
#endif
#ifndef FAKE_LAST_ERROR
#define FAKE_LAST_ERROR 0
#endif

#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif
#define FAKE_MAX_ADDRESSES 16

enum { kStartup, kCleanup, kCancel, kLastError, kHostName, kHostByName, kStub, kCallKinds };
static const char* const kCallNames[kCallKinds] = {
    "WSAStartup",    "WSACleanup", "WSACancelBlockingCall", "WSAGetLastError", "gethostname",
    "gethostbyname", "stub"};

static int calls[kCallKinds];
static char addresses[1024] = FAKE_ADDRESSES;
static int noAddressList;
static int startupResult = FAKE_STARTUP_RESULT;
static int resolveError = FAKE_RESOLVE_ERROR;
static int lastError = FAKE_LAST_ERROR;
static char hostName[1024] = "quorvel-fake-host";
static char lastQueriedName[1024];
static unsigned requestedVersion;
static int fillWholeReply;
static void (*lookupHook)(void);

static unsigned char recordBytes[FAKE_MAX_ADDRESSES][4];
static char recordName[1024];

/* The record is the module's storage: like a real library, the next call reuses it. Scribbling
 * over it shows up any reader that looks at it after making another call. */
static void SpoilRecord(void) {
  memset(recordBytes, 0xEE, sizeof recordBytes);
  memset(recordName, 'X', sizeof recordName - 1);
}

static void Count(int kind) {
  ++calls[kind];
  if (kind != kHostByName) SpoilRecord();
}

void fake_note_stub_call(void) {
  Count(kStub);
}

/* ---- the entry points the stack calls ---- */

#ifndef FAKE_WITHOUT_WSASTARTUP
FAKE_EXPORT int WSAStartup(uint16_t version, QvWSAData* reply) {
  Count(kStartup);
  requestedVersion = version;
  if (startupResult != 0) return startupResult;
  memset(reply, 0, sizeof *reply);
  reply->wVersion = 0x0101;
  reply->wHighVersion = 0x0202;
  reply->iMaxSockets = 32767;
  reply->iMaxUdpDg = 65467;
  if (fillWholeReply) {
    /* Fields without a NUL anywhere: a reader must stop at the field's end. */
    memset(reply->szDescription, 'D', sizeof reply->szDescription);
    memset(reply->szSystemStatus, 'S', sizeof reply->szSystemStatus);
  } else {
    strcpy(reply->szDescription, "Quorvel stand-in sockets module");
    strcpy(reply->szSystemStatus, "Running");
  }
  return 0;
}
#endif

#ifndef FAKE_WITHOUT_WSACLEANUP
FAKE_EXPORT int WSACleanup(void) {
  Count(kCleanup);
  return 0;
}
#endif

#ifndef FAKE_WITHOUT_WSACANCELBLOCKINGCALL
FAKE_EXPORT int WSACancelBlockingCall(void) {
  Count(kCancel);
  return 0;
}
#endif

#ifndef FAKE_WITHOUT_WSAGETLASTERROR
FAKE_EXPORT int WSAGetLastError(void) {
  Count(kLastError);
  return lastError;
}
#endif

#ifndef FAKE_WITHOUT_GETHOSTNAME
FAKE_EXPORT int gethostname(char* name, int length) {
  Count(kHostName);
  const size_t size = strlen(hostName);
  if (length < 0 || size >= (size_t)length) {
    /* Too long: fill the whole buffer and leave it without a NUL, the worst a library may do. */
    if (length > 0) memset(name, 'h', (size_t)length);
    lastError = QV_WSAEFAULT;
    return QV_SOCKET_ERROR;
  }
  memcpy(name, hostName, size + 1);
  return 0;
}
#endif

#ifndef FAKE_WITHOUT_GETHOSTBYNAME
static char* recordList[FAKE_MAX_ADDRESSES + 1];
static QvHostEnt record;

FAKE_EXPORT QvHostEnt* gethostbyname(const char* name) {
  Count(kHostByName);
  snprintf(lastQueriedName, sizeof lastQueriedName, "%s", name ? name : "");
  if (lookupHook) lookupHook();
  if (resolveError != 0) {
    lastError = resolveError;
    return NULL;
  }
  int count = 0;
  const char* p = addresses;
  while (*p && count < FAKE_MAX_ADDRESSES) {
    unsigned a, b, c, d;
    if (sscanf(p, "%u.%u.%u.%u", &a, &b, &c, &d) != 4) break;
    recordBytes[count][0] = (unsigned char)a;
    recordBytes[count][1] = (unsigned char)b;
    recordBytes[count][2] = (unsigned char)c;
    recordBytes[count][3] = (unsigned char)d;
    recordList[count] = (char*)recordBytes[count];
    ++count;
    p = strchr(p, ',');
    if (!p) break;
    ++p;
  }
  recordList[count] = NULL;
  snprintf(recordName, sizeof recordName, "%s", lastQueriedName);
  record.h_name = recordName;
  record.h_aliases = NULL;
  /* Deliberately not AF_INET and 4: the stack takes every entry as four bytes regardless. */
  record.h_addrtype = 0;
  record.h_length = 0;
  record.h_addr_list = noAddressList ? NULL : recordList;
  return &record;
}
#endif

/* ---- control, for the tests ---- */

/* Addresses in record order, "a.b.c.d,..."; "" gives a record with an empty list, NULL a record
 * without any list. */
FAKE_EXPORT void fake_set_addresses(const char* list) {
  noAddressList = list == NULL;
  snprintf(addresses, sizeof addresses, "%s", list ? list : "");
}
/* Not 0: every resolution fails with this code until set back to 0. */
FAKE_EXPORT void fake_set_resolve_error(int code) {
  resolveError = code;
}
FAKE_EXPORT void fake_set_startup_result(int result) {
  startupResult = result;
}
FAKE_EXPORT void fake_set_last_error(int code) {
  lastError = code;
}
FAKE_EXPORT void fake_set_host_name(const char* name) {
  snprintf(hostName, sizeof hostName, "%s", name);
}
FAKE_EXPORT void fake_set_fill_whole_reply(int on) {
  fillWholeReply = on;
}
/* Called inside every gethostbyname, while the stack waits for the answer. */
FAKE_EXPORT void fake_set_lookup_hook(void (*hook)(void)) {
  lookupHook = hook;
}
FAKE_EXPORT const char* fake_last_queried_name(void) {
  return lastQueriedName;
}
FAKE_EXPORT unsigned fake_requested_version(void) {
  return requestedVersion;
}

/* Calls of one entry point by name ("stub" for the entry points the stack never calls), or of
 * all of them for "*". */
FAKE_EXPORT int fake_calls(const char* name) {
  int total = 0;
  for (int i = 0; i < kCallKinds; ++i) {
    if (strcmp(name, "*") == 0 || strcmp(name, kCallNames[i]) == 0) total += calls[i];
  }
  return total;
}

/* Back to the state the module was built with. */
FAKE_EXPORT void fake_reset(void) {
  memset(calls, 0, sizeof calls);
  snprintf(addresses, sizeof addresses, "%s", FAKE_ADDRESSES);
  noAddressList = 0;
  startupResult = FAKE_STARTUP_RESULT;
  resolveError = FAKE_RESOLVE_ERROR;
  lastError = FAKE_LAST_ERROR;
  snprintf(hostName, sizeof hostName, "%s", "quorvel-fake-host");
  lastQueriedName[0] = '\0';
  requestedVersion = 0;
  fillWholeReply = 0;
  lookupHook = NULL;
}
