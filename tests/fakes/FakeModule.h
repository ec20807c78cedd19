// The stand-in sockets modules, as the tests load and steer them.
//
// The stand-in modules live in QUORVEL_FAKES_DIR/<variant>/libwsock32.so, wsock32.dll in the
// Windows build (see CMakeLists.txt here for the variants; "missing" is a folder without a module). A test
// registered with FAKES gets QUORVEL_FAKES_DIR defined.
#pragma once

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
