#include "ElfCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// The ELF header of the program itself, which the linker places at the start of its first segment.
// The module must be of the same kind: class, byte order and machine as built.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace elfcheck {

namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int Fd() const { return fd_; }

  // Reads exactly `size` bytes at `offset`.
  bool ReadAt(void* into, std::size_t size, uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// Whether [offset, offset + size) lies within a file of `fileSize` bytes, without overflowing.
bool Within(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

bool IsOfThisProgramsKind(const ElfW(Ehdr) & header) {
  const ElfW(Ehdr)& own = __ehdr_start;
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
         header.e_ident[EI_DATA] == own.e_ident[EI_DATA] && header.e_ident[EI_VERSION] == EV_CURRENT &&
         header.e_machine == own.e_machine && header.e_type == ET_DYN;
}

}  // namespace

bool IsWholeSharedObject(const std::string& path) {
  const ReadOnlyFile file(path);
  if (file.Fd() < 0) return false;
  struct stat status = {};
  if (fstat(file.Fd(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const auto fileSize = static_cast<uint64_t>(status.st_size);

  ElfW(Ehdr) header;
  if (!Within(0, sizeof header, fileSize) || !file.ReadAt(&header, sizeof header, 0)) return false;
  if (!IsOfThisProgramsKind(header)) return false;
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return false;
  const uint64_t tableSize = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (!Within(header.e_phoff, tableSize, fileSize)) return false;

  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!file.ReadAt(segments.data(), tableSize, header.e_phoff)) return false;
  bool loadable = false;
  for (const auto& segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if (!Within(segment.p_offset, segment.p_filesz, fileSize)) return false;
    loadable = true;
  }
  return loadable;
}

}  // namespace elfcheck
