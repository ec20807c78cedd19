// quorvel.exe as Windows sees it before it runs: the Windows version its header declares, and the
// resources Explorer and the system read (the icon, the manifest, the version).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns a Unix build path into one Windows calls can open through Wine's Z: drive, so
// "/build/quorvel.exe" becomes "Z:/build/quorvel.exe"; a path that does not start with a slash is
// kept as it is.
std::wstring ProgramPath() {
  const std::string path = QUORVEL_PROGRAM;
  return std::filesystem::path(path.starts_with("/") ? "Z:" + path : path).wstring();
}

// Reads the whole file. A file that cannot be opened gives an empty vector, which the header
// test's size check stops at.
std::vector<char> ProgramBytes() {
  std::ifstream in(std::filesystem::path(ProgramPath()), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a zero-filled T when the read would go past the end. A bad offset therefore yields zero
// fields, and the signature checks fail on them.
template <typename T>
T At(const std::vector<char>& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST(ProgramHeader, DeclaresAGuiProgramForWindows7SP1AndLater) {
  const std::vector<char> bytes = ProgramBytes();
  ASSERT_GT(bytes.size(), 4096u);
  const auto dos = At<IMAGE_DOS_HEADER>(bytes, 0);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  // e_lfanew is the file offset of the NT headers. They are read in their 64-bit form here, and
  // the magic check below confirms that form.
  const auto nt = At<IMAGE_NT_HEADERS64>(bytes, static_cast<std::size_t>(dos.e_lfanew));
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  // Checked before the optional header's fields, whose 64-bit layout holds only when this magic
  // says so.
  ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  // 6.1 is Windows 7; the system refuses a program that declares a newer version than its own.
  EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, 6);
  EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, 1);
  // Both the subsystem pair and the operating system pair must say 6.1.
  EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, 6);
  EXPECT_EQ(nt.OptionalHeader.MinorOperatingSystemVersion, 1);
  // Terminal-server aware: a remote desktop session runs it as it is, without redirecting the
  // Windows folder for it.
  EXPECT_NE(nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, 0);
}

class ProgramResources : public ::testing::Test {
 protected:
  // Maps the file for its resources only, so none of its code runs. module_ stays null when the
  // load fails, and each test asserts that first.
  ProgramResources()
      : module_(LoadLibraryExW(ProgramPath().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ProgramResources() override {
    if (module_) FreeLibrary(module_);
  }

  // Copies the resource's bytes out of the mapped file, or gives an empty string when it is
  // missing. An empty result also fails the size assertions below.
  std::string Bytes(const wchar_t* name, const wchar_t* type) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data ? std::string(static_cast<const char*>(data), SizeofResource(module_, found)) : std::string();
  }

  HMODULE module_;
};

TEST_F(ProgramResources, MainIconIsOne32By32PictureIn16Colours) {
  ASSERT_NE(module_, nullptr);
  // A group icon is a 6-byte header followed by one 14-byte entry per image, so 20 bytes means
  // exactly one image.
  const std::string group = Bytes(L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_EQ(group.size(), 6u + 14u) << "one image in the group";
  EXPECT_EQ(static_cast<unsigned char>(group[6]), 32);  // width
  EXPECT_EQ(static_cast<unsigned char>(group[7]), 32);  // height
  EXPECT_EQ(static_cast<unsigned char>(group[8]), 16);  // colours
  // Offset 12 is the entry's bit count, six bytes into the entry that starts at offset 6.
  EXPECT_EQ(static_cast<unsigned char>(group[12]), 4);  // bits a pixel
  std::uint16_t id = 0;
  // The entry's last two bytes, at offset 12 within it, are the id of the RT_ICON resource that
  // holds the picture.
  std::memcpy(&id, group.data() + 6 + 12, sizeof id);
  const std::string image = Bytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
  ASSERT_GE(image.size(), 40u);
  BITMAPINFOHEADER header{};
  // The picture starts with a 40-byte BITMAPINFOHEADER, which is why at least 40 bytes were
  // required.
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);  // the colour bits and the mask
  EXPECT_EQ(header.biBitCount, 4);
  // Windows makes a usable icon of it.
  HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                        static_cast<DWORD>(image.size()), TRUE, 0x00030000, 32, 32, 0);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(icon);
}

TEST_F(ProgramResources, ManifestAsksForPerMonitorDpiCommonControls6AndNamesTheSupportedSystems) {
  ASSERT_NE(module_, nullptr);
  // The program's manifest is looked for as resource 1.
  const std::string manifest = Bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_FALSE(manifest.empty());
  // Each part is looked for as plain text, with no XML parsing. Each missing part is reported on
  // its own, with the text it lacks.
  for (const char* part : {
           "PerMonitorV2", "true/pm", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "asInvoker",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
       })
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

// What Explorer's properties and the task manager show of the file.
TEST(ProgramVersion, NamesTheProgramItsMakersAndItsVersion) {
  const std::wstring path = ProgramPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The major version sits in the high 16 bits and the minor in the low 16 bits, so 1.2 gives
  // 0x00010002. The low word pair holds the patch and a zero build.
  EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{QUORVEL_VERSION_MAJOR} << 16) | QUORVEL_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD{QUORVEL_VERSION_PATCH} << 16);
  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } strings[] = {
      {L"ProductName", L"Quorvel"},
      {L"FileDescription", L"Quorvel"},
      {L"CompanyName", L"The Quorvel developers"},
      {L"LegalCopyright", L"Copyright (C) 2026 the Quorvel developers"},
      {L"OriginalFilename", L"quorvel.exe"},
  };
  for (const auto& string : strings) {
    wchar_t* text = nullptr;
    // 040904B0 is the US English string table in code page 1200 (UTF-16), the block the program's
    // strings must be in.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + string.name;
    EXPECT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) &&
                text && std::wstring(text) == string.value)
        << std::filesystem::path(string.name).string();
  }
}

}  // namespace
