// Collects what is written to stderr (the file descriptor, so C and C++ writers alike) until Take.
#pragma once

#include <string>

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts stderr back and gives what was written meanwhile.
  std::string Take();

 private:
  void Restore();

  int saved_ = -1;
  int file_ = -1;
  std::string path_;
};

// What `call` writes to stderr.
template <typename Call>
std::string CaptureStderr(Call call) {
  StderrCapture capture;
  call();
  return capture.Take();
}
