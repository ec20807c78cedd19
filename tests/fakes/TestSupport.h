// What the tests share: the stand-in sockets modules, scratch folders and a look at stderr.
//
// The stand-in modules live in QUORVEL_FAKES_DIR/<variant>/libwsock32.so, wsock32.dll in the
// Windows build (see CMakeLists.txt here for the variants; "missing" is a folder without a
// module). A test that links against this header defines QUORVEL_FAKES_DIR.
#pragma once

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "ModuleLoader.h"

#ifndef QUORVEL_FAKES_DIR
#error "QUORVEL_FAKES_DIR must name the folder of the stand-in sockets modules"
#endif

inline std::string FakeDir(const std::string& variant) {
#ifdef _WIN32
  // The Windows tests run under Wine, which shows the build machine's root as drive Z:.
  const std::string dir = QUORVEL_FAKES_DIR;
  return (dir.starts_with("/") ? "Z:" + dir : dir) + "/" + variant;
#else
  return std::string(QUORVEL_FAKES_DIR) + "/" + variant;
#endif
}

// The module loader searches only the folder of one variant while this lives.
class SearchOnly {
 public:
  explicit SearchOnly(const std::string& variant) { SetModuleSearchDirs({FakeDir(variant)}); }
  ~SearchOnly() { SetModuleSearchDirs({}); }
  SearchOnly(const SearchOnly&) = delete;
  SearchOnly& operator=(const SearchOnly&) = delete;
};

// One stand-in module, made the one the loader finds and held loaded by the test: its counters and
// settings then outlive the stack's own loading and unloading. Starts from the module's built-in
// behaviour with every counter at 0.
class FakeModule {
 public:
  explicit FakeModule(const std::string& variant) : search_(variant) {
    handle_ = LoadModule("wsock32.dll");
    if (!handle_) throw std::runtime_error("stand-in module '" + variant + "' does not load");
    Bind(reset_, "fake_reset");
    Bind(calls_, "fake_calls");
    Bind(setAddresses_, "fake_set_addresses");
    Bind(setResolveError_, "fake_set_resolve_error");
    Bind(setStartupResult_, "fake_set_startup_result");
    Bind(setLastError_, "fake_set_last_error");
    Bind(setHostName_, "fake_set_host_name");
    Bind(setFillWholeReply_, "fake_set_fill_whole_reply");
    Bind(setLookupHook_, "fake_set_lookup_hook");
    Bind(lastQueriedName_, "fake_last_queried_name");
    Bind(requestedVersion_, "fake_requested_version");
    reset_();
  }
  ~FakeModule() {
    reset_();
    FreeModule(handle_);
  }
  FakeModule(const FakeModule&) = delete;
  FakeModule& operator=(const FakeModule&) = delete;

  ModuleHandle Handle() const { return handle_; }

  // Calls of one entry point ("WSAStartup", "gethostname", ...), "stub" for those the stack never
  // calls, "*" for all.
  int Calls(const char* name) const { return calls_(name); }
  // "a.b.c.d,..." in record order; "" an empty address list; nullptr a record without a list.
  void SetAddresses(const char* list) const { setAddresses_(list); }
  // Not 0: resolutions fail with this code.
  void SetResolveError(int code) const { setResolveError_(code); }
  void SetStartupResult(int result) const { setStartupResult_(result); }
  void SetLastError(int code) const { setLastError_(code); }
  void SetHostName(const std::string& name) const { setHostName_(name.c_str()); }
  void SetFillWholeReply(bool on) const { setFillWholeReply_(on ? 1 : 0); }
  // Runs inside gethostbyname, while the stack waits for it.
  void SetLookupHook(void (*hook)()) const { setLookupHook_(hook); }
  std::string LastQueriedName() const { return lastQueriedName_(); }
  unsigned RequestedVersion() const { return requestedVersion_(); }

 private:
  template <typename Fn>
  void Bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(GetEntryPoint(handle_, name));
    if (!fn) throw std::runtime_error(std::string("stand-in module lacks ") + name);
  }

  SearchOnly search_;
  ModuleHandle handle_ = nullptr;
  void (*reset_)() = nullptr;
  int (*calls_)(const char*) = nullptr;
  void (*setAddresses_)(const char*) = nullptr;
  void (*setResolveError_)(int) = nullptr;
  void (*setStartupResult_)(int) = nullptr;
  void (*setLastError_)(int) = nullptr;
  void (*setHostName_)(const char*) = nullptr;
  void (*setFillWholeReply_)(int) = nullptr;
  void (*setLookupHook_)(void (*)()) = nullptr;
  const char* (*lastQueriedName_)() = nullptr;
  unsigned (*requestedVersion_)() = nullptr;
};

// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir() : path_(UniquePath("quorvel-test-")) {
    if (!std::filesystem::create_directory(path_)) throw std::runtime_error("cannot make a scratch folder");
  }

  // A name in the temporary folder that nothing has yet (made unique by time, process and count).
  static std::string UniquePath(const std::string& stem) {
    static std::atomic<unsigned> counter{0};
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
      const std::filesystem::path path =
          std::filesystem::temp_directory_path() /
          (stem + std::to_string(tick) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
      if (!std::filesystem::exists(path)) return path.string();
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a folder the current directory while this lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// The bytes of a file; empty when there is none.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Collects what is written to stderr (the file descriptor, so C and C++ writers alike) until Take.
class StderrCapture {
 public:
  StderrCapture() : path_(TempDir::UniquePath("quorvel-stderr-")) {
    std::fflush(stderr);
    saved_ = dup(kStderr);
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (saved_ < 0 || !file) throw std::runtime_error("cannot capture stderr");
    file_ = dup(fileno(file));
    std::fclose(file);
    dup2(file_, kStderr);
  }
  ~StderrCapture() {
    Restore();
    if (file_ >= 0) close(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Take() {
    Restore();
    return FileBytes(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, kStderr);
    close(saved_);
    saved_ = -1;
  }

  static constexpr int kStderr = 2;
  std::string path_;
  int saved_ = -1;
  int file_ = -1;
};
