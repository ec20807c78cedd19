// The errors of IP watching: the stack's failures and the sockets library's error codes.
#pragma once

#include <cstdint>
#include <string>

#include "Exception.h"

class EIdException : public Exception {
 public:
  using Exception::Exception;
};

// The sockets library could not be loaded. Not a stack error: no stack ever existed.
class EIdStackCanNotLoadWinsock : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdStackError : public EIdException {
 public:
  using EIdException::EIdException;
};

// The sockets library loaded but refused to start.
class EIdStackInitializationFailed : public EIdStackError {
 public:
  using EIdStackError::EIdStackError;
};

// A failed sockets call: the library's error code and the message that describes it.
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(std::int32_t socketErrorCode, std::string message)
      : EIdException(std::move(message)), socketErrorCode_(socketErrorCode) {}

  std::int32_t SocketErrorCode() const noexcept { return socketErrorCode_; }

 private:
  std::int32_t socketErrorCode_;
};
