/*
 * Supports tests that need scratch files or a changed process state. UniqueTempPath picks an
 * unused name in the system temp folder. TempDir creates that folder and removes it with its
 * contents. InDirectory and ScopedEnv change the working directory or one environment variable
 * until they are destroyed. FileBytes and WriteFileBytes read and write a whole file as raw bytes.
 */
#include "Scratch.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void SetEnv(const std::string& name, const char* value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value : "");  // an empty value removes the variable
#else
  if (value) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

std::string UniqueTempPath(const std::string& stem) {
  // The counter is shared by every call in the process, so two calls in the same clock tick still
  // get different names.
  static std::atomic<unsigned> counter{0};
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        (stem + std::to_string(tick) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Only checks the name; creating the folder is left to the caller, who may find the name taken
    // by then.
    if (!std::filesystem::exists(path)) return path.string();
  }
}

TempDir::TempDir() : path_(UniqueTempPath("quorvel-test-")) {
  // create_directory is false when the name was taken in the meantime.
  if (!std::filesystem::create_directory(path_)) throw std::runtime_error("cannot make a scratch folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

InDirectory::InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  // Remembers whether the variable was set at all, so the destructor removes it rather than
  // leaving it set.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  SetEnv(name_, value.c_str());
}

ScopedEnv::~ScopedEnv() {
  SetEnv(name_, previous_ ? previous_->c_str() : nullptr);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
