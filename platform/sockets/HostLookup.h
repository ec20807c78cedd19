// The module's host-name and host-lookup calls, behind the exported entry points.
#pragma once

#include "WinsockAbi.h"

namespace qvsock {

int GetHostName(char* buffer, int length);
QvHostEnt* GetHostByName(const char* name);

}  // namespace qvsock
