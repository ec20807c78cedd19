#include "ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "ElfCheck.h"
#include "ModuleSearch.h"

#ifndef QUORVEL_MODULE_SUBDIR
#define QUORVEL_MODULE_SUBDIR "lib/quorvel"
#endif
#ifndef QUORVEL_SYSTEM_LIBDIRS
#define QUORVEL_SYSTEM_LIBDIRS "/usr/local/lib", "/usr/lib", "/lib"
#endif

namespace {

std::string Parent(const std::string& dir) {
  const auto slash = dir.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

}  // namespace

std::string ProgramDir() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return Parent(std::string(buffer, static_cast<std::size_t>(n)));
}

std::string ModuleFileName(const std::string& moduleName) {
  const std::string dll = ".dll";
  if (moduleName.size() > dll.size() &&
      moduleName.compare(moduleName.size() - dll.size(), dll.size(), dll) == 0)
    return "lib" + moduleName.substr(0, moduleName.size() - dll.size()) + ".so";
  return moduleName;
}

bool modulesearch::IsAbsoluteDir(const std::string& dir) {
  return !dir.empty() && dir.front() == '/';
}

std::vector<std::string> modulesearch::DefaultDirs() {
  std::vector<std::string> dirs;
  const std::string own = ProgramDir();
  if (IsAbsoluteDir(own)) {
    dirs.push_back(own);
    dirs.push_back(Parent(own) + "/" QUORVEL_MODULE_SUBDIR);
  }
  for (const char* system : {QUORVEL_SYSTEM_LIBDIRS}) dirs.emplace_back(system);
  return dirs;
}

ModuleHandle LoadModule(const std::string& moduleName) {
  // A name with a folder in it would let the caller reach outside the search folders.
  if (moduleName.empty() || moduleName.find('/') != std::string::npos) return nullptr;
  const std::string file = ModuleFileName(moduleName);
  for (const auto& dir : ModuleSearchDirs()) {
    const std::string path = dir + "/" + file;
    // A file that is not a whole module of our kind counts as one that does not load, before the
    // dynamic loader can map a part of it that is not there.
    if (!elfcheck::IsWholeSharedObject(path)) continue;
    // Always an absolute path, so dlopen's own search (which may include the current directory
    // through LD_LIBRARY_PATH) never takes part.
    if (ModuleHandle h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  }
  return nullptr;
}

void* GetEntryPoint(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}
