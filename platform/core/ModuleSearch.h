// What the loader of each platform shares: the folders a test has set in place of the defaults.
// Private to the module loader.
#pragma once

#include <string>
#include <vector>

namespace modulesearch {

// The folders SetModuleSearchDirs set; empty when the defaults hold.
std::vector<std::string> OverrideDirs();

// Provided by each platform's loader.
bool IsAbsoluteDir(const std::string& dir);
std::vector<std::string> DefaultDirs();

}  // namespace modulesearch
