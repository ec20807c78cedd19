// Loads "wsock32.dll" through the program's module loader and writes into the file named by its
// one argument which library it got: "stand-in" (one of the tests' modules, which export
// fake_calls), "system" (the system folder's own), or "none".
#include <cstdio>

#include "ModuleLoader.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ModuleHandle module = LoadModule("wsock32.dll");
  const char* got = !module ? "none" : GetEntryPoint(module, "fake_calls") ? "stand-in" : "system";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fputs(got, out);
  std::fclose(out);
  FreeModule(module);
  return 0;
}
