#include "IdStackWinsock.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "Format.h"
#include "IdException.h"

namespace {

constexpr const char* kModuleName = "wsock32.dll";
constexpr std::uint16_t kRequestedVersion = 0x0101;  // 1.1: major in the low byte
constexpr int kHostNameLength = 250;

TSocketsBinding binding;

}  // namespace

TSocketsBinding& SocketsBinding() {
  return binding;
}

void LoadSocketsLibrary() {
  ModuleHandle module = LoadModule(kModuleName);
  if (!module) throw EIdStackCanNotLoadWinsock(qv::Format("%s could not be loaded.", kModuleName));
  binding.Module = module;
  for (std::size_t i = 0; i < kSocketsEntryCount; ++i)
    binding.EntryPoints[i] = GetEntryPoint(module, kSocketsEntryNames[i]);
}

void UnloadSocketsLibrary() {
  if (binding.Module) FreeModule(binding.Module);
  binding.Module = nullptr;
  binding.EntryPoints.fill(nullptr);
}

namespace {

// The reply's texts are fixed-size fields: read up to the first NUL, never past the field.
std::string FieldText(const char* field, std::size_t limit) {
  return std::string(field, strnlen(field, limit));
}

}  // namespace

TIdStackVersionWinsock::TIdStackVersionWinsock(const QvWSAData& reply) {
  datagramLimit_ = reply.iMaxUdpDg;
  socketLimit_ = reply.iMaxSockets;
  highestVersion_ = reply.wHighVersion;
  agreedVersion_ = reply.wVersion;
  libraryDescription_ = FieldText(reply.szDescription, QV_WSADESCRIPTION_LEN);
  libraryStatus_ = FieldText(reply.szSystemStatus, QV_WSASYS_STATUS_LEN);
  stackTitle_ = "Winsock stack";
}

std::unique_ptr<TIdStack> TIdStack::CreatePlatformStack() {
  return std::make_unique<TIdStackWinsock>();
}

TIdStackWinsock::TIdStackWinsock() {
  try {
    LoadSocketsLibrary();
    QvWSAData reply;
    std::memset(&reply, 0, sizeof reply);
    // A module without WSAStartup cannot be started: that is a failed start-up.
    const auto startup = binding.Entry<QvWSAStartupFn>(kEntryWSAStartup);
    const int result = startup ? startup(kRequestedVersion, &reply) : -1;
    if (result != 0) throw EIdStackInitializationFailed("Winsock Initialization Error.");
    // The versions are recorded as the library gave them, not checked against the request.
    versionRecord_ = std::make_unique<TIdStackVersionWinsock>(reply);
  } catch (...) {
    Teardown();
    throw;
  }
}

TIdStackWinsock::~TIdStackWinsock() {
  Teardown();
}

void TIdStackWinsock::Teardown() noexcept {
  if (binding.Module) {
    // Results are of no interest: the library is going away either way.
    if (const auto cancel = binding.Entry<QvWSACancelBlockingCallFn>(kEntryWSACancelBlockingCall)) cancel();
    if (const auto cleanup = binding.Entry<QvWSACleanupFn>(kEntryWSACleanup)) cleanup();
  }
  UnloadSocketsLibrary();
  versionRecord_.reset();
  hostAddresses_.reset();
}

std::string TIdStackWinsock::ReadHostName() {
  // Zero-filled, with one byte beyond what the library may write: whatever gethostname does or
  // fails to do, the buffer holds a NUL-ended text of at most 250 characters.
  char buffer[kHostNameLength + 1] = {};
  if (const auto gethostname = binding.Entry<QvGethostnameFn>(kEntryGethostname))
    gethostname(buffer, kHostNameLength);
  buffer[kHostNameLength] = '\0';
  return std::string(buffer, strnlen(buffer, kHostNameLength));
}

void TIdStackWinsock::FillHostAddresses() {
  if (!hostAddresses_) hostAddresses_ = std::make_unique<TStringList>();
  hostAddresses_->Clear();
  const std::string name = ReadHostName();
  const auto gethostbyname = binding.Entry<QvGethostbynameFn>(kEntryGethostbyname);
  const QvHostEnt* record = gethostbyname ? gethostbyname(name.c_str()) : nullptr;
  if (!record) {
    CheckSocketResult(QV_SOCKET_ERROR);
    return;
  }
  // The record is the library's storage, which its next call may reuse: copy every address out
  // before anything else happens. Each entry is four bytes, whatever the record says about its
  // address type and length.
  std::vector<TIdIPv4Bytes> addresses;
  if (record->h_addr_list) {
    for (char* const* entry = record->h_addr_list; *entry; ++entry) {
      TIdIPv4Bytes address;
      std::memcpy(address.data(), *entry, address.size());
      addresses.push_back(address);
    }
  }
  for (const auto& address : addresses) hostAddresses_->Add(AddressToText(address));
}

const TStringList& TIdStackWinsock::ReadHostAddresses() {
  if (!hostAddresses_) hostAddresses_ = std::make_unique<TStringList>();
  FillHostAddresses();
  return *hostAddresses_;
}

std::string TIdStackWinsock::PrimaryHostAddress() {
  return ReadHostAddresses()[0];
}

std::int32_t TIdStackWinsock::LastSocketError() {
  const auto lastError = binding.Entry<QvWSAGetLastErrorFn>(kEntryWSAGetLastError);
  return lastError ? lastError() : 0;
}

std::string TIdStackWinsock::AddressToText(const TIdIPv4Bytes& address) {
  return qv::Format("%u.%u.%u.%u", unsigned{address[0]}, unsigned{address[1]}, unsigned{address[2]},
                    unsigned{address[3]});
}

namespace {

constexpr bool Named(TSocketsEntry entry, std::string_view name) {
  return kSocketsEntryNames[entry] == name;
}
static_assert(Named(kEntryGethostbyname, "gethostbyname"));
static_assert(Named(kEntryGethostname, "gethostname"));
static_assert(Named(kEntryWSAGetLastError, "WSAGetLastError"));
static_assert(Named(kEntryWSACancelBlockingCall, "WSACancelBlockingCall"));
static_assert(Named(kEntryWSAStartup, "WSAStartup"));
static_assert(Named(kEntryWSACleanup, "WSACleanup"));

}  // namespace
