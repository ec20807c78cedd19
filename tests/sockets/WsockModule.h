// The sockets module as the tests see it: loaded through the program's module loader by the name
// the program uses, with its entry points looked up by name.
#pragma once

#include <string>

#include "ModuleLoader.h"
#include "WinsockAbi.h"

struct WsockModule {
  WsockModule();
  ~WsockModule();
  WsockModule(const WsockModule&) = delete;
  WsockModule& operator=(const WsockModule&) = delete;

  // True when the module loaded and every entry point below was found.
  bool Complete() const;

  ModuleHandle handle = nullptr;
  QvWSAStartupFn WSAStartup = nullptr;
  QvWSACleanupFn WSACleanup = nullptr;
  QvWSACancelBlockingCallFn WSACancelBlockingCall = nullptr;
  QvWSAIsBlockingFn WSAIsBlocking = nullptr;
  QvWSAGetLastErrorFn WSAGetLastError = nullptr;
  QvWSASetLastErrorFn WSASetLastError = nullptr;
  QvGethostnameFn gethostname = nullptr;
  QvGethostbynameFn gethostbyname = nullptr;
  QvHtonlFn htonl = nullptr;
  QvHtonsFn htons = nullptr;
  QvNtohlFn ntohl = nullptr;
  QvNtohsFn ntohs = nullptr;
  QvInetAddrFn inet_addr = nullptr;
  QvInetNtoaFn inet_ntoa = nullptr;
};

// "a.b.c.d" for four bytes in network order, written here rather than by the module.
std::string AddressText(const char* bytes);

// The machine's node name, as uname gives it.
std::string NodeName();
