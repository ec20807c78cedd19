// The network stack: the one object through which IP watching learns the machine's host name and
// its IPv4 addresses. TIdStack holds what every platform shares (the socket error messages); the
// platform class (TIdStackWinsock) does the lookups.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Object.h"
#include "StringList.h"

// An IPv4 address as the sockets library hands it over: four bytes, first byte first.
using TIdIPv4Bytes = std::array<std::uint8_t, 4>;

// What the started sockets library reported about itself. Versions hold the major number in the
// low byte and the minor number in the high byte.
class TIdStackVersion : public TObject {
 public:
  std::int32_t DatagramLimit() const { return datagramLimit_; }
  std::int32_t SocketLimit() const { return socketLimit_; }
  std::uint16_t HighestVersion() const { return highestVersion_; }
  std::uint16_t AgreedVersion() const { return agreedVersion_; }
  const std::string& LibraryDescription() const { return libraryDescription_; }
  const std::string& LibraryStatus() const { return libraryStatus_; }
  const std::string& StackTitle() const { return stackTitle_; }

 protected:
  TIdStackVersion() = default;

  std::int32_t datagramLimit_ = 0;
  std::int32_t socketLimit_ = 0;
  std::uint16_t highestVersion_ = 0;
  std::uint16_t agreedVersion_ = 0;
  std::string libraryDescription_;
  std::string libraryStatus_;
  std::string stackTitle_;
};

class TIdStack : public TObject {
 public:
  ~TIdStack() override;

  TIdStack(const TIdStack&) = delete;
  TIdStack& operator=(const TIdStack&) = delete;

  // Makes the platform's stack, loaded and started. Throws EIdStackCanNotLoadWinsock or
  // EIdStackInitializationFailed; nothing is left loaded then.
  static std::unique_ptr<TIdStack> CreatePlatformStack();

  // Clears HostAddresses and fills it with the addresses the host name resolves to, in the
  // order the library gives them. Throws EIdSocketError when the name does not resolve.
  virtual void FillHostAddresses() = 0;
  // The first address of a fresh lookup. Throws EIdSocketError, or EStringListError when the
  // host has no address.
  virtual std::string PrimaryHostAddress() = 0;
  // HostAddresses, refilled by a fresh lookup. The list stays the stack's; the next lookup
  // changes its content.
  virtual const TStringList& ReadHostAddresses() = 0;
  // The machine's host name. Never fails: what the library does not give is left out.
  virtual std::string ReadHostName() = 0;
  // "Socket Error # <code>" CR LF and the code's explanation, empty for a code without one.
  virtual std::string SocketErrorMessage(std::int32_t code);
  // The error code of the library's last failed call.
  virtual std::int32_t LastSocketError() = 0;
  // Dotted decimal, first byte first, no leading zeros: "127.0.0.1".
  virtual std::string AddressToText(const TIdIPv4Bytes& address) = 0;

  // Throws EIdSocketError for the library's last error when `result` is the sockets library's
  // failure result -1; any other result passes without asking the library anything.
  void CheckSocketResult(std::int32_t result);
  // Throws EIdSocketError carrying `code` and its message; touches nothing else.
  [[noreturn]] void ThrowSocketError(std::int32_t code);

  // Absent until the library has started.
  const TIdStackVersion* VersionRecord() const { return versionRecord_.get(); }
  // Absent until the first ReadHostAddresses, then the same list for the stack's whole life.
  const TStringList* HostAddresses() const { return hostAddresses_.get(); }

 protected:
  TIdStack() = default;

  std::unique_ptr<TIdStackVersion> versionRecord_;
  std::unique_ptr<TStringList> hostAddresses_;
};
