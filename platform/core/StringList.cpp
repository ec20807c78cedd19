#include "StringList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "Exception.h"
#include "Format.h"

void TStringList::IndexError(int index) {
  throw EStringListError(qv::Format("List index out of bounds (%d)", index));
}

int TStringList::Add(std::string text) {
  items_.push_back(std::move(text));
  return Count() - 1;
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  items_.erase(items_.begin() + index);
}

const std::string& TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& item : items_) {
    out += item;
    out += "\r\n";
  }
  return out;
}

namespace {

std::string SystemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void CannotCreate(const std::string& fileName, std::string reason) {
  throw EFCreateError(qv::Format("Cannot create file %s", fileName.c_str()), std::move(reason));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now and gives close's own error, 0 when there was none.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

#ifdef _WIN32
// Windows: the bytes as they are (no CR put before each LF), and no handle left to child processes.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_BINARY | O_NOINHERIT;
#else
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
#endif

void TStringList::SaveToFile(const std::string& fileName) const {
  const std::string bytes = Text();
  // Whoever may plant a name in the folder must not steer the write: a symbolic link is never
  // followed (a link planted in a shared folder would otherwise truncate or create a file of the
  // link owner's choosing), and the open never waits (a FIFO would hold it until a reader comes).
  // Nothing is truncated before the file is known to be a regular one. New files get what fopen
  // gives them: read and write for all, less the umask.
  FileDescriptor file(open(fileName.c_str(), kCreateFlags, 0666));
  if (file.Get() < 0) CannotCreate(fileName, SystemReason(errno));
  struct stat status = {};
  if (fstat(file.Get(), &status) != 0) CannotCreate(fileName, SystemReason(errno));
  if (!S_ISREG(status.st_mode)) CannotCreate(fileName, "Not a regular file");
  if (ftruncate(file.Get(), 0) != 0) CannotCreate(fileName, SystemReason(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      file.Close();
      throw EWriteError("Stream write error", SystemReason(error));
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a full disk or a lost server only when the file is closed.
  if (const int error = file.Close()) throw EWriteError("Stream write error", SystemReason(error));
}
