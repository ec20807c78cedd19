/*
 * Points file descriptor 2 at a fresh temporary file while a duplicate keeps its old target;
 * Restore puts that target back once, and Take restores before reading the file, so the file holds
 * everything written meanwhile.
 */
#include "StderrCapture.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Scratch.h"

namespace {
constexpr int kStderr = 2;
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = dup(kStderr);
  path_ = UniqueTempPath("quorvel-stderr-");
  std::FILE* file = std::fopen(path_.c_str(), "wb");
  if (saved_ < 0 || !file) throw std::runtime_error("cannot capture stderr");
  file_ = dup(fileno(file));
  std::fclose(file);
  dup2(file_, kStderr);
}

StderrCapture::~StderrCapture() {
  Restore();
  if (file_ >= 0) close(file_);
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

std::string StderrCapture::Take() {
  Restore();
  return FileBytes(path_);
}

void StderrCapture::Restore() {
  if (saved_ < 0) return;
  // Flushing first keeps text still buffered in stderr from landing on the wrong target.
  std::fflush(stderr);
  dup2(saved_, kStderr);
  close(saved_);
  saved_ = -1;
}
