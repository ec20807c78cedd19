// The one exception type that every error of the program and its platform layer is.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}) : message_(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Errors of the platform layer's own classes.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created or written. The message is the program's own text; the reason is
// the system's (such as "Permission denied"), for a log line, and empty when there is none.
class EStreamError : public Exception {
 public:
  explicit EStreamError(std::string message = {}, std::string reason = {})
      : Exception(std::move(message)), reason_(std::move(reason)) {}

  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// A file that cannot be created: "Cannot create file %s".
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// The system refused a thread: "Thread creation error: %s".
class EThread : public Exception {
 public:
  using Exception::Exception;
};
