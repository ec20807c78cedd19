// The host record the module hands out: one per thread, valid until that thread's next lookup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WinsockAbi.h"

namespace qvsock {

// Refills the calling thread's record with the name and addresses (network byte order) and gives it.
QvHostEnt* FillHostRecord(const std::string& name, const std::vector<uint32_t>& addresses);

}  // namespace qvsock
