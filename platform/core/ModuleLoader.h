// Loads a library by name and looks its entry points up by name, at run time.
//
// Where a module is searched for: the program's own directory, then its installed library folder
// (<program dir>/../lib/quorvel), then the system's library folders. Never the current directory,
// and never a relative folder: a library planted where the program happens to run is not loaded.
// On Windows the sockets library is the system's: it is taken from the system folder only.
//
// On Linux a Windows-style module name maps to a shared object: "wsock32.dll" is looked for as
// "libwsock32.so". Other names are looked for as they stand.
#pragma once

#include <string>
#include <vector>

using ModuleHandle = void*;

// The file a module name is looked for as.
std::string ModuleFileName(const std::string& moduleName);

// The folders searched, in order.
std::vector<std::string> ModuleSearchDirs();
// Replaces the folders searched (tests point it at their stand-in modules); relative folders are
// dropped. An empty list restores the default.
void SetModuleSearchDirs(std::vector<std::string> dirs);

// Gives the loaded module, or nullptr when no folder holds a module of that name that loads. On
// Linux a file that is not a whole shared object of the program's own kind does not load.
ModuleHandle LoadModule(const std::string& moduleName);
// Gives the entry point's address, or nullptr when the module does not export the name.
void* GetEntryPoint(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// The folder the running program was started from.
std::string ProgramDir();
