// Answers host lookups through the sockets module, for tests that run it inside a network
// namespace. Reads one command a line and answers each with one line:
//   own            look up the machine's own host name (as gethostname gives it)
//   lookup NAME    look up NAME
//   hostname       the host name
// A lookup answers "ok NAME TYPE LENGTH ALIASES ADDRESS...", every failure "error CODE".
#include <iostream>
#include <string>

#include "WsockModule.h"

namespace {

std::string Lookup(const WsockModule& ws, const std::string& name) {
  const QvHostEnt* host = ws.gethostbyname(name.c_str());
  if (!host) return "error " + std::to_string(ws.WSAGetLastError());
  int aliases = 0;
  while (host->h_aliases && host->h_aliases[aliases]) ++aliases;
  std::string reply = "ok " + std::string(host->h_name ? host->h_name : "") + " " +
                      std::to_string(host->h_addrtype) + " " + std::to_string(host->h_length) + " " +
                      std::to_string(aliases);
  for (char** a = host->h_addr_list; a && *a; ++a) reply += " " + AddressText(*a);
  return reply;
}

std::string HostName(const WsockModule& ws, std::string& name) {
  char buffer[256];
  if (ws.gethostname(buffer, sizeof buffer) != 0) return "error " + std::to_string(ws.WSAGetLastError());
  name = buffer;
  return "ok " + name;
}

}  // namespace

int main() {
  WsockModule ws;
  if (!ws.Complete()) {
    std::cout << "error module" << std::endl;
    return 2;
  }
  QvWSAData data;
  const int started = ws.WSAStartup(0x0101, &data);
  if (started != 0) {
    std::cout << "error " << started << std::endl;
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string name;
    if (line == "hostname") {
      std::cout << HostName(ws, name) << std::endl;
    } else if (line == "own") {
      const std::string reply = HostName(ws, name);
      std::cout << (reply.rfind("ok ", 0) == 0 ? Lookup(ws, name) : reply) << std::endl;
    } else if (line.rfind("lookup ", 0) == 0) {
      std::cout << Lookup(ws, line.substr(7)) << std::endl;
    } else {
      std::cout << "error command" << std::endl;
    }
  }
  ws.WSACleanup();
  return 0;
}
