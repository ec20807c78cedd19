// The module loader on Windows: the system's loader, told to search the program's folder and the
// system folder only, so a library planted in the current directory is never loaded.
#include <cstring>

#include "ModuleLoader.h"
#include "ModuleSearch.h"
#include "Win32Loader.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string SystemDir() {
  char buffer[520] = {};
  const std::uint32_t n = win32loader::GetSystemDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return {};
  return std::string(buffer, n);
}

}  // namespace

bool modulesearch::IsAbsoluteDir(const std::string& dir) {
  if (dir.size() >= 3 && dir[1] == ':' && IsSeparator(dir[2])) return true;  // C:\...
  return dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1]);      // \\server\share
}

std::string ProgramDir() {
  char buffer[1040] = {};
  const std::uint32_t n = win32loader::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return {};
  const std::string path(buffer, n);
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ModuleFileName(const std::string& moduleName) {
  return moduleName;
}

std::vector<std::string> modulesearch::DefaultDirs() {
  std::vector<std::string> dirs;
  const std::string own = ProgramDir();
  if (!own.empty()) dirs.push_back(own);
  const std::string system = SystemDir();
  if (!system.empty()) dirs.push_back(system);
  return dirs;
}

ModuleHandle LoadModule(const std::string& moduleName) {
  // A name with a folder or a drive in it would let the caller reach outside the search folders.
  if (moduleName.empty() || moduleName.find_first_of("\\/:") != std::string::npos) return nullptr;
  const std::vector<std::string> dirs = modulesearch::OverrideDirs();
  if (dirs.empty()) {
    return win32loader::LoadLibraryExA(
        moduleName.c_str(), nullptr,
        win32loader::LOAD_LIBRARY_SEARCH_APPLICATION_DIR | win32loader::LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  // Folders set for tests: an absolute path each, its own folder searched for what it needs.
  for (const auto& dir : dirs) {
    const std::string path = dir + "\\" + moduleName;
    if (ModuleHandle h = win32loader::LoadLibraryExA(
            path.c_str(), nullptr,
            win32loader::LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | win32loader::LOAD_LIBRARY_SEARCH_SYSTEM32))
      return h;
  }
  return nullptr;
}

void* GetEntryPoint(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  const win32loader::FARPROC entry = win32loader::GetProcAddress(module, name);
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

void FreeModule(ModuleHandle module) {
  if (module) win32loader::FreeLibrary(module);
}
