#include "StderrCapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "Scratch.h"

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  char name[] = "/tmp/quorvel-stderr-XXXXXX";
  file_ = mkstemp(name);
  if (saved_ < 0 || file_ < 0) throw std::runtime_error("cannot capture stderr");
  path_ = name;
  dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  Restore();
  if (file_ >= 0) close(file_);
  if (!path_.empty()) unlink(path_.c_str());
}

std::string StderrCapture::Take() {
  Restore();
  return FileBytes(path_);
}

void StderrCapture::Restore() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
}
