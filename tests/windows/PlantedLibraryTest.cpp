// The program's loader in a program folder of its own: a wsock32.dll planted next to the program
// or in the folder it runs in is never loaded; the system's is. Wine takes a native wsock32.dll
// before its own only when told to (WINEDLLOVERRIDES=wsock32=n,b, which the test runner sets), so
// a planted library would be loaded here exactly where Windows would load it.
#include <windows.h>
#undef FreeModule

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeModule.h"
#include "Scratch.h"

namespace {

std::string WinePath(const std::string& path) {
  return path.starts_with("/") ? "Z:" + path : path;
}

// Runs the probe copied into `programDir`, in `currentDir`, and gives what it loaded.
std::string Probe(const std::string& programDir, const std::string& currentDir) {
  const std::string probe = programDir + "\\loadprobe.exe";
  const std::string result = currentDir + "\\probe-result.txt";
  std::filesystem::remove(result);
  std::wstring command = L"\"" + std::filesystem::path(probe).wstring() + L"\" \"" +
                         std::filesystem::path(result).wstring() + L"\"";
  const std::wstring dir = std::filesystem::path(currentDir).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                      &process))
    return "cannot start the probe";
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (status != 0) return "probe failed with " + std::to_string(status);
  return FileBytes(result);
}

TEST(PlantedLibrary, NeitherNextToTheProgramNorInTheCurrentFolderIsLoaded) {
  TempDir programDir, currentDir;
  std::filesystem::copy_file(WinePath(QUORVEL_LOADPROBE), programDir.File("loadprobe.exe"));
  const std::string standIn = FakeDir("two") + "/wsock32.dll";

  // The probe finds a stand-in where the loader is told to look: the planted copies below are
  // loadable, and Wine would load them.
  std::filesystem::copy_file(standIn, currentDir.File("wsock32.dll"));
  EXPECT_EQ(Probe(programDir.Path(), currentDir.Path()), "system") << "planted in the current folder";

  std::filesystem::copy_file(standIn, programDir.File("wsock32.dll"));
  EXPECT_EQ(Probe(programDir.Path(), currentDir.Path()), "system") << "planted next to the program";
  EXPECT_EQ(Probe(programDir.Path(), programDir.Path()), "system")
      << "the program's folder as the current one";
}

TEST(PlantedLibrary, AStandInIsLoadableWhereTheLoaderIsToldToLook) {
  // Proves the planted copies would load: loaded by full path they are the stand-in.
  const std::string standIn = FakeDir("two") + "/wsock32.dll";
  HMODULE module = LoadLibraryExW(std::filesystem::path(standIn).wstring().c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "fake_calls"), nullptr);
  FreeLibrary(module);
}

}  // namespace
