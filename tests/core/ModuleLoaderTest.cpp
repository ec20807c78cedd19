// The module loader: names, search folders, and never the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeModule.h"
#include "ModuleLoader.h"
#include "Scratch.h"

namespace {

// The file the stand-in modules are built as.
const std::string kModuleFile = ModuleFileName("wsock32.dll");

bool IsAbsolute(const std::string& dir) {
#ifdef _WIN32
  return dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/');
#else
  return !dir.empty() && dir.front() == '/';
#endif
}

#ifdef _WIN32
TEST(ModuleLoader, WindowsModuleNamesStandAsTheyAre) {
  for (const char* name : {"wsock32.dll", "ws2_32.dll", "plain"}) EXPECT_EQ(ModuleFileName(name), name);
}
#else
TEST(ModuleLoader, WindowsModuleNamesMapToSharedObjects) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"wsock32.dll", "libwsock32.so"},
      {"ws2_32.dll", "libws2_32.so"},
      {"libasound.so.2", "libasound.so.2"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleFileName(c.name), c.file) << c.name;
}
#endif

// A folder holding a copy of a loadable stand-in module, with a "fake_calls" export to know it by.
class PlantedModule : public ::testing::Test {
 protected:
  PlantedModule() {
    std::filesystem::copy_file(FakeDir("two") + "/" + kModuleFile, planted.File(kModuleFile));
    std::filesystem::create_directory(planted.File("sub"));
    std::filesystem::copy_file(FakeDir("two") + "/" + kModuleFile, planted.File("sub/" + kModuleFile));
  }
  ~PlantedModule() override { SetModuleSearchDirs({}); }

  static bool IsPlanted(ModuleHandle module) { return module && GetEntryPoint(module, "fake_calls"); }

  TempDir planted;
};

TEST_F(PlantedModule, LoadsFromASearchFolderWithItsEntryPoints) {
  SetModuleSearchDirs({FakeDir("missing"), planted.Path()});
  ModuleHandle module = LoadModule("wsock32.dll");
  ASSERT_TRUE(IsPlanted(module));
  EXPECT_NE(GetEntryPoint(module, "WSAStartup"), nullptr);
  EXPECT_EQ(GetEntryPoint(module, "NoSuchEntryPoint"), nullptr);
  EXPECT_EQ(GetEntryPoint(nullptr, "WSAStartup"), nullptr);
  FreeModule(module);
}

TEST_F(PlantedModule, MissingEverywhereGivesNull) {
  SetModuleSearchDirs({FakeDir("missing")});
  EXPECT_EQ(LoadModule("wsock32.dll"), nullptr);
  SetModuleSearchDirs({planted.Path()});
  EXPECT_EQ(LoadModule("nosuchmodule.dll"), nullptr);
}

TEST_F(PlantedModule, NeverLoadsFromTheCurrentDirectory) {
  InDirectory in(planted.Path());
  // Empty and relative entries would mean the current directory: they are dropped.
  SetModuleSearchDirs({"", ".", "./", "sub", FakeDir("missing")});
  for (const auto& dir : ModuleSearchDirs()) EXPECT_TRUE(IsAbsolute(dir)) << dir;
  EXPECT_EQ(LoadModule("wsock32.dll"), nullptr);

  // With the default folders too, whatever is found is not the module planted here.
  SetModuleSearchDirs({});
  for (const auto& dir : ModuleSearchDirs()) {
    EXPECT_TRUE(IsAbsolute(dir)) << dir;
    EXPECT_NE(std::filesystem::weakly_canonical(dir), std::filesystem::weakly_canonical(planted.Path()));
  }
  ModuleHandle module = LoadModule("wsock32.dll");
  EXPECT_FALSE(IsPlanted(module));
  FreeModule(module);
}

TEST_F(PlantedModule, NamesWithAFolderAreRefused) {
  SetModuleSearchDirs({planted.Path()});
  EXPECT_EQ(LoadModule(planted.File(kModuleFile)), nullptr);
  EXPECT_EQ(LoadModule("sub/" + kModuleFile), nullptr);
  EXPECT_EQ(LoadModule("sub/wsock32.dll"), nullptr);
  EXPECT_EQ(LoadModule("../" + std::filesystem::path(planted.Path()).filename().string() + "/wsock32.dll"),
            nullptr);
  EXPECT_EQ(LoadModule(""), nullptr);
}

}  // namespace
