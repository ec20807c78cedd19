// The module loader: names, search folders, and never the current directory.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <link.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include "ChildRun.h"
#endif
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

#ifdef QUORVEL_REAL_MODULE

// The real sockets module's bytes and the parts of its ELF layout the damage is aimed at.
struct ModuleImage {
  ModuleImage() : bytes(FileBytes(QUORVEL_REAL_MODULE)) {
    if (bytes.size() < sizeof header) return;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
      ElfW(Phdr) segment;
      std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
      if (segment.p_type != PT_LOAD) continue;
      loads.push_back(segment);
      loadsAt.push_back(header.e_phoff + i * sizeof segment);
    }
  }
  std::string Patched(std::size_t offset, const void* value, std::size_t size) const {
    std::string copy = bytes;
    copy.replace(offset, size, static_cast<const char*>(value), size);
    return copy;
  }

  std::string bytes;
  ElfW(Ehdr) header = {};
  std::vector<ElfW(Phdr)> loads;
  std::vector<std::size_t> loadsAt;  // where each of them stands in the file
};

// Which module the loader gives: none, the module in the damaged copy's folder, or the stand-in in
// the folder after it.
std::string WhichModule(ModuleHandle module) {
  if (!module) return "none";
  if (GetEntryPoint(module, "fake_calls")) return "next";
  return GetEntryPoint(module, "WSAStartup") ? "this" : "other";
}

// Loads with the copy's folder alone and then with a folder holding a good module after it, in a
// child process, so that a loader brought down by the copy fails this test instead of ending it.
ChildOutcome LoadInChild(const std::string& dir) {
  return RunInChild(
      [&] {
        SetModuleSearchDirs({dir});
        const std::string alone = WhichModule(LoadModule("wsock32.dll"));
        SetModuleSearchDirs({dir, FakeDir("two")});
        const std::string withNext = WhichModule(LoadModule("wsock32.dll"));
        std::fprintf(stderr, "%s %s", alone.c_str(), withNext.c_str());
        return 0;
      },
      std::chrono::seconds(10));
}

struct DamageCase {
  const char* what;
  std::function<std::string(const ModuleImage&)> copy;
  const char* loaded;  // alone, then with a good module in the next folder
};

// A candidate that is not a whole shared object of this machine's kind is passed over just like
// one the dynamic loader refuses: the search goes on to the next folder, and with none left there is
// no module. A module that is whole is loaded, also without the parts the loader does not map.
TEST(ModuleLoaderDamage, ADamagedModuleCountsAsNotLoadable) {
  const ModuleImage image;
  ASSERT_GT(image.bytes.size(), sizeof image.header) << QUORVEL_REAL_MODULE;
  ASSERT_GE(image.loads.size(), 2u);
  const auto executable = [](const ModuleImage& m) {
    for (const auto& s : m.loads)
      if (s.p_flags & PF_X) return s;
    return m.loads.front();
  };
  const DamageCase cases[] = {
      {"the whole module", [](const ModuleImage& m) { return m.bytes; }, "this this"},
      {"cut after its last segment, without section headers",
       [](const ModuleImage& m) {
         const auto& last = m.loads.back();
         return m.bytes.substr(0, last.p_offset + last.p_filesz);
       },
       "this this"},
      {"truncated in the middle of its code",
       [&](const ModuleImage& m) {
         const auto code = executable(m);
         return m.bytes.substr(0, code.p_offset + code.p_filesz / 2);
       },
       "none next"},
      {"truncated in the middle of its last segment",
       [](const ModuleImage& m) {
         const auto& last = m.loads.back();
         return m.bytes.substr(0, last.p_offset + last.p_filesz / 2);
       },
       "none next"},
      {"truncated in its program headers",
       [](const ModuleImage& m) {
         return m.bytes.substr(0, m.header.e_phoff + m.header.e_phentsize * m.header.e_phnum / 2);
       },
       "none next"},
      {"truncated in its ELF header", [](const ModuleImage& m) { return m.bytes.substr(0, 40); },
       "none next"},
      {"a segment that reaches past the end of the file",
       [](const ModuleImage& m) {
         // The last segment's file size made to reach a page past the end; the file is whole.
         ElfW(Phdr) last = m.loads.back();
         last.p_filesz = m.bytes.size() - last.p_offset + 4096;
         last.p_memsz = std::max(last.p_memsz, last.p_filesz);
         return m.Patched(m.loadsAt.back(), &last, sizeof last);
       },
       "none next"},
      {"built for another machine",
       [](const ModuleImage& m) {
         const ElfW(Half) other = m.header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
         return m.Patched(offsetof(ElfW(Ehdr), e_machine), &other, sizeof other);
       },
       "none next"},
      {"of the other ELF class",
       [](const ModuleImage& m) {
         const unsigned char other = m.header.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
         return m.Patched(EI_CLASS, &other, 1);
       },
       "none next"},
      {"not a shared object",
       [](const ModuleImage& m) {
         const ElfW(Half) relocatable = ET_REL;
         return m.Patched(offsetof(ElfW(Ehdr), e_type), &relocatable, sizeof relocatable);
       },
       "none next"},
      {"random bytes",
       [](const ModuleImage&) {
         std::mt19937 random(20261216);
         std::string noise(8192, '\0');
         for (auto& c : noise) c = static_cast<char>(random());
         return noise;
       },
       "none next"},
      {"an empty file", [](const ModuleImage&) { return std::string(); }, "none next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir.File("libwsock32.so"), c.copy(image));
    const ChildOutcome outcome = LoadInChild(dir.Path());
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    EXPECT_EQ(outcome.errors, c.loaded);
  }
}

// A FIFO in place of the module is passed over: the loader does not wait for a writer to open it.
TEST(ModuleLoaderDamage, AFifoInPlaceOfTheModuleIsPassedOver) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("libwsock32.so").c_str(), 0644), 0);
  const ChildOutcome outcome = LoadInChild(dir.Path());
  ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
  EXPECT_EQ(outcome.errors, "none next");
}

#endif  // QUORVEL_REAL_MODULE

}  // namespace
