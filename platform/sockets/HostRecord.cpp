#include "HostRecord.h"

#include <array>
#include <cstring>

namespace qvsock {

namespace {

struct HostRecord {
  std::string name;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> addressList;
  char* aliases[1] = {nullptr};
  QvHostEnt entry{};
};

thread_local HostRecord record;

}  // namespace

QvHostEnt* FillHostRecord(const std::string& name, const std::vector<uint32_t>& addresses) {
  // Built aside and moved in without a throw: the caller may pass text that lives in the current
  // record, and a failed refill must not leave it half made. Moving a vector keeps its storage, so
  // the address pointers stay good.
  std::string nextName = name;
  std::vector<std::array<char, 4>> nextAddresses(addresses.size());
  std::vector<char*> nextList;
  nextList.reserve(addresses.size() + 1);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    std::memcpy(nextAddresses[i].data(), &addresses[i], 4);
    nextList.push_back(nextAddresses[i].data());
  }
  nextList.push_back(nullptr);

  record.name = std::move(nextName);
  record.addresses = std::move(nextAddresses);
  record.addressList = std::move(nextList);
  record.aliases[0] = nullptr;
  record.entry.h_name = record.name.data();
  record.entry.h_aliases = record.aliases;
  record.entry.h_addrtype = QV_AF_INET;
  record.entry.h_length = 4;
  record.entry.h_addr_list = record.addressList.data();
  return &record.entry;
}

}  // namespace qvsock
