// The stack over a Winsock 1.1 compatible sockets library, bound at run time by name: the module
// "wsock32.dll" is loaded through the module loader and its entry points are looked up by name.
// Nothing of it is linked at build time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "IdStack.h"
#include "ModuleLoader.h"
#include "WinsockAbi.h"

// The entry points looked up when the library loads, in look-up order.
inline constexpr std::size_t kSocketsEntryCount = 51;
inline constexpr std::array<const char*, kSocketsEntryCount> kSocketsEntryNames = {
    "accept",
    "bind",
    "closesocket",
    "connect",
    "getpeername",
    "getsockname",
    "getsockopt",
    "htonl",
    "htons",
    "inet_addr",
    "inet_ntoa",
    "ioctlsocket",
    "listen",
    "ntohl",
    "ntohs",
    "recv",
    "recvfrom",
    "select",
    "send",
    "sendto",
    "setsockopt",
    "shutdown",
    "socket",
    "gethostbyaddr",
    "gethostbyname",
    "getprotobyname",
    "getprotobynumber",
    "getservbyname",
    "getservbyport",
    "gethostname",
    "WSAAsyncSelect",
    "WSARecvEx",
    "WSAAsyncGetHostByAddr",
    "WSAAsyncGetHostByName",
    "WSAAsyncGetProtoByNumber",
    "WSAAsyncGetProtoByName",
    "WSAAsyncGetServByPort",
    "WSAAsyncGetServByName",
    "WSACancelAsyncRequest",
    "WSASetBlockingHook",
    "WSAUnhookBlockingHook",
    "WSAGetLastError",
    "WSASetLastError",
    "WSACancelBlockingCall",
    "WSAIsBlocking",
    "WSAStartup",
    "WSACleanup",
    "__WSAFDIsSet",
    "TransmitFile",
    "AcceptEx",
    "GetAcceptExSockaddrs",
};

// Where the six entry points the lookup calls stand in kSocketsEntryNames.
enum TSocketsEntry : std::size_t {
  kEntryGethostbyname = 24,
  kEntryGethostname = 29,
  kEntryWSAGetLastError = 41,
  kEntryWSACancelBlockingCall = 43,
  kEntryWSAStartup = 45,
  kEntryWSACleanup = 46,
};

// The loaded library, process-wide: its module handle and the address of each entry point, null
// for a name the module does not export. Empty while no library is loaded.
struct TSocketsBinding {
  ModuleHandle Module = nullptr;
  std::array<void*, kSocketsEntryCount> EntryPoints{};

  // The entry point in the calling shape of WinsockAbi.h, or null when absent.
  template <typename Fn>
  Fn Entry(TSocketsEntry entry) const {
    return reinterpret_cast<Fn>(EntryPoints[entry]);
  }
};

TSocketsBinding& SocketsBinding();

// Loads "wsock32.dll" and looks every entry point up. Throws EIdStackCanNotLoadWinsock
// "wsock32.dll could not be loaded." when no module loads; absent entry points are not an error.
void LoadSocketsLibrary();
// Frees the module, if any, and empties the binding, so no entry point outlives its module.
void UnloadSocketsLibrary();

// The start-up reply, kept.
class TIdStackVersionWinsock : public TIdStackVersion {
 public:
  explicit TIdStackVersionWinsock(const QvWSAData& reply);
};

class TIdStackWinsock : public TIdStack {
 public:
  // Loads and starts the library (version 1.1). Throws EIdStackCanNotLoadWinsock or
  // EIdStackInitializationFailed after undoing whatever had been done.
  TIdStackWinsock();
  // Cleans the library up and unloads it.
  ~TIdStackWinsock() override;

  void FillHostAddresses() override;
  std::string PrimaryHostAddress() override;
  const TStringList& ReadHostAddresses() override;
  std::string ReadHostName() override;
  std::int32_t LastSocketError() override;
  std::string AddressToText(const TIdIPv4Bytes& address) override;

 private:
  void Teardown() noexcept;
};
