// TStringList: order, index errors and the bytes SaveToFile writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#ifndef _WIN32
#include "ChildRun.h"
#endif
#include "Exception.h"
#include "Scratch.h"
#include "StringList.h"

namespace {

TStringList ListOf(std::initializer_list<const char*> texts) {
  TStringList list;
  for (const char* t : texts) list.Add(t);
  return list;
}

TEST(StringList, KeepsOrderAndDuplicates) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 1);
  EXPECT_EQ(list.Add("b"), 2);
  list.Delete(0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list.Get(1), "b");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexErrorsNameTheIndex) {
  TStringList list = ListOf({"x", "y"});
  const std::function<void(int)> operations[] = {
      [&](int i) { list.Get(i); },
      [&](int i) { (void)list[i]; },
      [&](int i) { list.Delete(i); },
  };
  for (const auto& operation : operations) {
    for (int index : {-1, 2, 3, 100, INT_MIN, INT_MAX}) {
      try {
        operation(index);
        ADD_FAILURE() << "index " << index << " is outside the list";
      } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
      }
    }
  }
  EXPECT_EQ(list.Count(), 2) << "a failed delete removes nothing";
  TStringList empty;
  EXPECT_THROW(empty.Get(0), EStringListError);
}

class SaveToFile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.File("list.txt");
};

struct SaveCase {
  TStringList list;
  std::string bytes;
};

TEST_F(SaveToFile, WritesEveryTextWithCrLfTheLastIncluded) {
  const SaveCase cases[] = {
      {ListOf({"192.0.2.1", "198.51.100.7"}), "192.0.2.1\r\n198.51.100.7\r\n"},
      {ListOf({"one"}), "one\r\n"},
      {ListOf({"", ""}), "\r\n\r\n"},
      {ListOf({"caf\xc3\xa9"}), "caf\xc3\xa9\r\n"},
      {TStringList(), ""},
  };
  for (const auto& c : cases) {
    c.list.SaveToFile(file);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(FileBytes(file), c.bytes);
    EXPECT_EQ(c.list.Text(), c.bytes);
  }
}

TEST_F(SaveToFile, EmptyListGivesAZeroByteFile) {
  TStringList().SaveToFile(file);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(SaveToFile, TruncatesALongerFile) {
  WriteFileBytes(file, std::string(4096, 'z'));
  ListOf({"a"}).SaveToFile(file);
  EXPECT_EQ(FileBytes(file), "a\r\n");
}

TEST_F(SaveToFile, AFileThatCannotBeCreated) {
  const std::pair<std::string, const char*> cases[] = {
      {dir.File("no-such-folder/list.txt"), "No such file or directory"},
#ifdef _WIN32
      {dir.Path(), "Permission denied"},  // what Windows answers for opening a folder to write
#else
      {dir.Path(), "Is a directory"},
#endif
      {std::string(), "No such file or directory"},
  };
  for (const auto& [name, reason] : cases) {
    try {
      ListOf({"a"}).SaveToFile(name);
      ADD_FAILURE() << "'" << name << "' cannot be created";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file " + name);
      EXPECT_EQ(e.Reason(), reason) << name;
    }
  }
}

// What follows needs POSIX: symbolic links, FIFOs, a child process, the umask.
#ifndef _WIN32
// Saves a one-line list in a child process, so that a save that blocks or succeeds where it must
// not cannot hold up the test: exit 0 and "message | reason" on stderr when it was refused with the
// file error, 1 when it wrote, 2 for any other error.
ChildOutcome SaveInChild(const std::string& name) {
  return RunInChild(
      [&] {
        try {
          ListOf({"192.0.2.1"}).SaveToFile(name);
          return 1;
        } catch (const EFCreateError& e) {
          std::fprintf(stderr, "%s | %s", e.Message().c_str(), e.Reason().c_str());
          return 0;
        } catch (...) {
          return 2;
        }
      },
      std::chrono::seconds(5));
}

bool IsSymlink(const std::string& path) {
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// Whatever stands at the name already, the list never reaches through it: a symbolic link is not
// followed (the file it names stays as it was, or is never made), and a folder, a FIFO or any other
// file that is not a regular one is refused without writing to it and without waiting for a reader.
struct PlantedCase {
  const char* what;
  std::function<void(const TempDir&, const std::string&)> plant;
  std::function<void(const TempDir&, const std::string&)> check;
  const char* reason;
};

TEST_F(SaveToFile, RefusesSymlinksAndAnythingButARegularFile) {
  const PlantedCase cases[] = {
      {"a symbolic link to a file",
       [](const TempDir& d, const std::string& name) {
         WriteFileBytes(d.File("target"), "precious\n");
         chmod(d.File("target").c_str(), 0600);
         ASSERT_EQ(symlink(d.File("target").c_str(), name.c_str()), 0);
       },
       [](const TempDir& d, const std::string& name) {
         EXPECT_EQ(FileBytes(d.File("target")), "precious\n") << "the link's target is untouched";
         EXPECT_TRUE(IsSymlink(name));
       },
       "Too many levels of symbolic links"},
      {"a dangling symbolic link",
       [](const TempDir& d, const std::string& name) {
         ASSERT_EQ(symlink(d.File("elsewhere").c_str(), name.c_str()), 0);
       },
       [](const TempDir& d, const std::string& name) {
         EXPECT_FALSE(std::filesystem::exists(d.File("elsewhere"))) << "nothing is made where it points";
         EXPECT_TRUE(IsSymlink(name));
       },
       "Too many levels of symbolic links"},
      {"a folder", [](const TempDir&, const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0755), 0); },
       [](const TempDir&, const std::string& name) { EXPECT_TRUE(std::filesystem::is_empty(name)); },
       "Is a directory"},
      {"a FIFO without a reader",
       [](const TempDir&, const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
       [](const TempDir&, const std::string& name) { EXPECT_TRUE(std::filesystem::is_fifo(name)); },
       "No such device or address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string name = d.File("list.txt");
    c.plant(d, name);
    const ChildOutcome outcome = SaveInChild(name);
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    EXPECT_EQ(outcome.errors, "Cannot create file " + name + " | " + c.reason);
    c.check(d, name);
  }
}

TEST_F(SaveToFile, AFifoWithAReaderIsRefusedAndGetsNothing) {
  ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
  const int reader = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const ChildOutcome outcome = SaveInChild(file);
  EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
  EXPECT_EQ(outcome.errors, "Cannot create file " + file + " | Not a regular file");
  char buffer[16];
  EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << "nothing was written into the FIFO";
  close(reader);
}

// A new file gets the permissions any program's new file gets: read and write for all, less the
// process's umask. An existing file keeps its own.
TEST_F(SaveToFile, ANewFileHasTheUmasksPermissionsAnOldOneKeepsItsOwn) {
  const mode_t saved = umask(0);
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}, mode_t{027}}) {
    umask(mask);
    std::remove(file.c_str());
    ListOf({"a"}).SaveToFile(file);
    struct stat st = {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
  umask(022);
  chmod(file.c_str(), 0604);
  ListOf({"b"}).SaveToFile(file);
  struct stat st = {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(FileBytes(file), "b\r\n");
  umask(saved);
}

#endif  // _WIN32

}  // namespace
