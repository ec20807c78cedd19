/*
 * Keeps the folders a test has set, under a lock, and serves them in place of each platform's
 * defaults whenever any are set.
 */
#include "ModuleSearch.h"

#include <mutex>

#include "ModuleLoader.h"

namespace {

std::mutex dirsLock;
std::vector<std::string> overrideDirs;

}  // namespace

std::vector<std::string> modulesearch::OverrideDirs() {
  std::lock_guard<std::mutex> guard(dirsLock);
  return overrideDirs;
}

std::vector<std::string> ModuleSearchDirs() {
  std::vector<std::string> dirs = modulesearch::OverrideDirs();
  return dirs.empty() ? modulesearch::DefaultDirs() : dirs;
}

void SetModuleSearchDirs(std::vector<std::string> dirs) {
  std::vector<std::string> kept;
  for (auto& d : dirs)
    if (modulesearch::IsAbsoluteDir(d)) kept.push_back(std::move(d));
  std::lock_guard<std::mutex> guard(dirsLock);
  overrideDirs = std::move(kept);
}
