/*
 * Loads the sockets module from QV_MODULE_DIR under the name wsock32.dll and fills each function
 * pointer by looking up its entry point by name; Complete then reports whether all of them were
 * found. AddressText and NodeName produce values the tests compare with the module's answers.
 */
#include "WsockModule.h"

#include <sys/utsname.h>

namespace {

// F is deduced from the member, so each name is cast to that member's function type.
template <typename F>
void Bind(ModuleHandle module, F& entry, const char* name) {
  entry = reinterpret_cast<F>(GetEntryPoint(module, name));
}

}  // namespace

WsockModule::WsockModule() {
  SetModuleSearchDirs({QV_MODULE_DIR});
  handle = LoadModule("wsock32.dll");
  // If loading failed, every pointer stays null and Complete gives false.
  if (!handle) return;
  Bind(handle, WSAStartup, "WSAStartup");
  Bind(handle, WSACleanup, "WSACleanup");
  Bind(handle, WSACancelBlockingCall, "WSACancelBlockingCall");
  Bind(handle, WSAIsBlocking, "WSAIsBlocking");
  Bind(handle, WSAGetLastError, "WSAGetLastError");
  Bind(handle, WSASetLastError, "WSASetLastError");
  Bind(handle, gethostname, "gethostname");
  Bind(handle, gethostbyname, "gethostbyname");
  Bind(handle, htonl, "htonl");
  Bind(handle, htons, "htons");
  Bind(handle, ntohl, "ntohl");
  Bind(handle, ntohs, "ntohs");
  Bind(handle, inet_addr, "inet_addr");
  Bind(handle, inet_ntoa, "inet_ntoa");
}

WsockModule::~WsockModule() {
  FreeModule(handle);
}

bool WsockModule::Complete() const {
  return handle && WSAStartup && WSACleanup && WSACancelBlockingCall && WSAIsBlocking && WSAGetLastError &&
         WSASetLastError && gethostname && gethostbyname && htonl && htons && ntohl && ntohs && inet_addr &&
         inet_ntoa;
}

std::string AddressText(const char* bytes) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += '.';
    // The cast to unsigned char makes bytes above 127 print as 128 to 255 rather than as
    // negatives.
    text += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

std::string NodeName() {
  utsname u;
  if (uname(&u) != 0) return {};
  return u.nodename;
}
