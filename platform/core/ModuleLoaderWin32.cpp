// The module loader on Windows. The sockets library is a system library, so without folders set
// by a test it is loaded from the system folder only, by its full path: never from the program's
// folder (a Downloads folder is where a planted wsock32.dll would sit) and never from the current
// directory. What the loaded library itself needs comes from the system folder as well.
#include <windows.h>
// <windows.h> keeps FreeModule as an old name of FreeLibrary; here it is the loader's own.
#undef FreeModule

#include <cstring>

#include "ModuleLoader.h"
#include "ModuleSearch.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

std::wstring SystemDir() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  return std::wstring(buffer, n);
}

// Loads the file named by a full path; what it depends on is searched in its own folder and the
// system folder. The search flags came with Windows 8 (and KB2533623 on Windows 7 SP1); without
// them the older flag gives the same order for a full path.
HMODULE LoadByPath(const std::wstring& path) {
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

}  // namespace

bool modulesearch::IsAbsoluteDir(const std::string& dir) {
  if (dir.size() >= 3 && dir[1] == ':' && IsSeparator(dir[2])) return true;  // C:\...
  return dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1]);      // \\server\share
}

std::string ProgramDir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // cut short: a longer path than MAX_PATH
  }
  const auto slash = buffer.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : Narrow(buffer.substr(0, slash));
}

std::string ModuleFileName(const std::string& moduleName) {
  return moduleName;
}

std::vector<std::string> modulesearch::DefaultDirs() {
  const std::string system = Narrow(SystemDir());
  if (system.empty()) return {};
  return {system};
}

ModuleHandle LoadModule(const std::string& moduleName) {
  // A name with a folder or a drive in it would let the caller reach outside the search folders.
  if (moduleName.empty() || moduleName.find_first_of("\\/:") != std::string::npos) return nullptr;
  const std::wstring name = Widen(moduleName);
  if (name.empty()) return nullptr;
  std::vector<std::wstring> dirs;
  for (const auto& dir : modulesearch::OverrideDirs()) dirs.push_back(Widen(dir));
  if (dirs.empty()) dirs.push_back(SystemDir());
  for (const auto& dir : dirs) {
    if (dir.empty()) continue;
    if (HMODULE module = LoadByPath(dir + L"\\" + name)) return module;
  }
  return nullptr;
}

void* GetEntryPoint(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  const FARPROC entry = GetProcAddress(static_cast<HMODULE>(module), name);
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

void FreeModule(ModuleHandle module) {
  if (module) FreeLibrary(static_cast<HMODULE>(module));
}
