// The kernel32 functions the module loader uses on Windows, declared from the published interface.
#pragma once

#include <cstdint>

namespace win32loader {

using HMODULE = void*;
using FARPROC = std::intptr_t (*)();

// Flags for the third argument of LoadLibraryExA; they combine with bitwise or, each adding one
// directory to where the module is searched for.
constexpr std::uint32_t LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
constexpr std::uint32_t LOAD_LIBRARY_SEARCH_APPLICATION_DIR = 0x00000200;
constexpr std::uint32_t LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows kernel32 uses stdcall, where the callee pops its arguments; any other
// convention would unbalance the stack.
#define QV_LOADER_API __attribute__((stdcall))
#else
#define QV_LOADER_API
#endif

extern "C" {
HMODULE QV_LOADER_API LoadLibraryExA(const char* fileName, void* reserved, std::uint32_t flags);
FARPROC QV_LOADER_API GetProcAddress(HMODULE module, const char* name);
int QV_LOADER_API FreeLibrary(HMODULE module);
std::uint32_t QV_LOADER_API GetModuleFileNameA(HMODULE module, char* fileName, std::uint32_t size);
std::uint32_t QV_LOADER_API GetSystemDirectoryA(char* buffer, std::uint32_t size);
}

}  // namespace win32loader
