// The address history: RecordAddress, MaxHistoryEntries and the file written at destruction.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "ChildRun.h"
#endif
#include "Component.h"
#include "Exception.h"
#include "FakeModule.h"
#include "IdIPWatch.h"
#include "Scratch.h"
#include "StderrCapture.h"

namespace {

// Copies the list into a vector so EXPECT_EQ can compare a whole history at once and print both
// sides on a mismatch. Order is kept, so element 0 is the oldest entry.
std::vector<std::string> Entries(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// "192.0.2.<from>" .. "192.0.2.<to>", all distinct and usable.
std::vector<std::string> Addresses(int from, int to) {
  // Both bounds are included, so Addresses(16, 25) yields ten addresses and a `from` above `to`
  // yields none.
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("192.0.2." + std::to_string(i));
  return out;
}

// Members are built in declaration order. The scratch folder exists before InDirectory switches
// into it, so a watch using the default relative name writes iphist.dat where the tests look for
// it through dir.File.
class History : public ::testing::Test {
 protected:
  TempDir dir;
  InDirectory in{dir.Path()};
  FakeModule fake{"two"};
};

// Each case sets maxEntries before any address is recorded, feeds `recorded` in order and expects
// the history oldest first.
struct RecordCase {
  const char* name;
  std::int32_t maxEntries;
  std::vector<std::string> recorded;
  std::vector<std::string> expected;
};
// gtest prints a failing parameter through this, so reports show the case name rather than raw
// bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordAddresses : public History, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordAddresses, KeepTheHistoryInvariants) {
  const auto& c = GetParam();
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  // The limit is set before recording, so the trimming checked here happens inside RecordAddress.
  // Trimming done by SetMaxHistoryEntries itself is covered by the tests below.
  watch->SetMaxHistoryEntries(c.maxEntries);
  for (const auto& address : c.recorded) watch->RecordAddress(address);
  EXPECT_EQ(Entries(watch->AddressHistory()), c.expected);
}

const std::string A = "192.0.2.1";
const std::string B = "198.51.100.7";

INSTANTIATE_TEST_SUITE_P(
    History, RecordAddresses,
    ::testing::Values(
        RecordCase{"Unusable", 25, {"", "127.0.0.1"}, {}}, RecordCase{"EqualToLast", 25, {A, A}, {A}},
        RecordCase{"EqualToOlder", 25, {A, B, A}, {A, B, A}},
        RecordCase{"LoopbackBetweenEqual", 25, {A, "127.0.0.1", "", A}, {A}},
        RecordCase{"NotLoopbackLookalike", 25, {"127.0.0.2", "127.0.0.1 "}, {"127.0.0.2", "127.0.0.1 "}},
        RecordCase{"Limit25DropsTheOldest", 25, Addresses(1, 26), Addresses(2, 26)},
        RecordCase{"Limit25Exactly", 25, Addresses(1, 25), Addresses(1, 25)},
        RecordCase{"Limit0KeepsNothing", 0, {A, B}, {}}, RecordCase{"Limit1", 1, {A, B, A}, {A}},
        // A negative maximum means no limit.
        RecordCase{"NegativeIsNoLimit", -1, Addresses(1, 30), Addresses(1, 30)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Lowering the limit from 25 entries to 10 drops the oldest 15 at once, leaving .16 to .25. The
// next record then pushes out .16, so the count stays 10 with the new address at index 9.
TEST_F(History, LoweringTheMaximumDropsTheOldestAtOnce) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  for (const auto& address : Addresses(1, 25)) watch->RecordAddress(address);
  watch->SetMaxHistoryEntries(10);
  EXPECT_EQ(watch->MaxHistoryEntries(), 10);
  EXPECT_EQ(Entries(watch->AddressHistory()), Addresses(16, 25));
  watch->RecordAddress("203.0.113.1");
  EXPECT_EQ(watch->AddressHistory().Count(), 10);
  EXPECT_EQ(watch->AddressHistory()[9], "203.0.113.1");
}

TEST_F(History, ANegativeMaximumTrimsNothing) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  for (const auto& address : Addresses(1, 20)) watch->RecordAddress(address);
  // A negative maximum is stored and read back unchanged and trims nothing. Setting 3 afterwards
  // trims the 20 entries to the newest three, .18 to .20.
  watch->SetMaxHistoryEntries(-5);
  EXPECT_EQ(watch->MaxHistoryEntries(), -5);
  EXPECT_EQ(watch->AddressHistory().Count(), 20);
  watch->SetMaxHistoryEntries(3);
  EXPECT_EQ(Entries(watch->AddressHistory()), Addresses(18, 20));
}

// The earlier two-line file is not carried over. Destroying a watch that recorded nothing still
// writes the file, now with zero bytes.
TEST_F(History, ANeverCheckedComponentReplacesTheFileWithAnEmptyOne) {
  WriteFileBytes("iphist.dat", "203.0.113.1\r\n203.0.113.2\r\n");
  // Creates and destroys the watch in one expression, with no call in between.
  std::make_unique<TIdIPWatch>(nullptr).reset();
  ASSERT_TRUE(std::filesystem::exists(dir.File("iphist.dat")));
  EXPECT_EQ(std::filesystem::file_size(dir.File("iphist.dat")), 0u);
}

TEST_F(History, FileHoldsEveryEntryOldestFirstEachEndedByCrLf) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  for (const auto& address : {A, B, std::string("203.0.113.9")}) watch->RecordAddress(address);
  watch.reset();
  // The file has one line per entry, oldest first, and the last line ends with CR LF too.
  EXPECT_EQ(FileBytes(dir.File("iphist.dat")), "192.0.2.1\r\n198.51.100.7\r\n203.0.113.9\r\n");
}

TEST_F(History, WithMaximum0TheFileIsWrittenEmpty) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  // With a maximum of 0 the record keeps nothing, yet the file is still created, empty.
  watch->SetMaxHistoryEntries(0);
  watch->RecordAddress(A);
  watch.reset();
  ASSERT_TRUE(std::filesystem::exists(dir.File("iphist.dat")));
  EXPECT_EQ(FileBytes(dir.File("iphist.dat")), "");
}

// Online at the end: the address in use enters the history. Online with A, then B found: only
// B is in use at the end.
TEST_F(History, TheAddressInUseAtDestructionIsRecorded) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  fake.SetAddresses(A.c_str());
  watch->UpdateStatus(watch.get());
  fake.SetAddresses(B.c_str());
  watch->UpdateStatus(watch.get());
  ASSERT_TRUE(watch->Online());
  // Moving from A to B while online records nothing. Only the destructor adds the address in use,
  // which is why the file holds B and not A.
  EXPECT_EQ(watch->AddressHistory().Count(), 0);
  watch.reset();
  EXPECT_EQ(FileBytes(dir.File("iphist.dat")), B + "\r\n");
}

TEST_F(History, DisabledWritesNoFileButKeepsTheHistory) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  // Disabling the history stops only the file; RecordAddress still keeps the entry in memory.
  watch->SetHistoryEnabled(false);
  watch->RecordAddress(A);
  EXPECT_EQ(watch->AddressHistory().Count(), 1);
  watch.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.File("iphist.dat")));
}

TEST_F(History, DesignModeWritesNoFile) {
  auto owner = std::make_unique<TComponent>(nullptr);
  owner->SetDesigning(true);
  // The watch belongs to the designing owner and is freed by owner.reset(). Neither that
  // destruction nor the explicit WriteHistoryFile creates a file.
  auto* watch = new TIdIPWatch(owner.get());
  watch->RecordAddress(A);
  watch->WriteHistoryFile();
  EXPECT_FALSE(std::filesystem::exists(dir.File("iphist.dat")));
  owner.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.File("iphist.dat")));
}

TEST_F(History, FileNameIsTakenAsSetAtTheTimeOfWriting) {
  TempDir elsewhere;
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  watch->RecordAddress(A);
  // The name changes after the address is recorded, yet the whole history goes to the new file and
  // the default file never appears. So the name is read only when writing.
  watch->SetHistoryFilename(elsewhere.File("watch.log"));
  watch.reset();
  EXPECT_EQ(FileBytes(elsewhere.File("watch.log")), A + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("iphist.dat")));
}

TEST_F(History, WriteHistoryFileLetsTheFileErrorOut) {
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  const std::string name = dir.File("no-such-folder/iphist.dat");
  watch->SetHistoryFilename(name);
  try {
    // Called directly, the write does not catch its error: EFCreateError reaches the caller with
    // the path in its message.
    watch->WriteHistoryFile();
    FAIL() << "the folder does not exist";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + name);
  }
  // Disabling the history keeps the destructor at the end of the test from trying the same missing
  // folder again and writing to stderr.
  watch->SetHistoryEnabled(false);
}

// The destructor cannot throw: the message goes to stderr and the teardown still frees the stack.
TEST_F(History, AnUnwritableFileIsReportedAndTheStackStillFreed) {
  const std::string name = dir.File("no-such-folder/iphist.dat");
  auto watch = std::make_unique<TIdIPWatch>(nullptr);
  watch->SetHistoryFilename(name);
  // Capture starts just before destruction, so only the destructor's report is taken. The text
  // after the file error is the system's wording for the missing folder.
  StderrCapture capture;
  watch.reset();
  EXPECT_EQ(capture.Take(), "Quorvel: Cannot create file " + name + ": No such file or directory\n");
  // Despite the failed write, the destructor still gives up its use of the shared stack: no stack,
  // no users and exactly one WSACleanup.
  EXPECT_EQ(TIdComponent::SharedStack(), nullptr);
  EXPECT_EQ(TIdComponent::StackUsers(), 0);
  EXPECT_EQ(fake.Calls("WSACleanup"), 1);
}

// What stands in the way of the history file, and the line the destructor then writes to stderr:
// the file error's text and the system's reason.
struct BlockedCase {
  // Labels the case through SCOPED_TRACE.
  const char* what;
  // Sets up the obstacle inside a fresh scratch folder before the child starts.
  std::function<void(const TempDir&)> plant;
  const char* folder;  // the working folder, under the scratch folder
  bool unprivileged;   // run as an ordinary user (root may write anywhere)
  // The system's wording for the failure, expected after the file error's text.
  const char* reason;
};

#ifndef _WIN32
// Run in a child, with a bound: a destructor that blocks must fail the test, not hang it.
TEST_F(History, ABlockedHistoryFileIsReportedWithTheSystemsReasonAndNeverWaitedFor) {
  // Each case runs in a child process bounded to five seconds, so a destructor that blocks ends as
  // a failed outcome instead of a hung test run.
  const BlockedCase cases[] = {
      {"a folder the program may not write in",
       [](const TempDir& d) {
         // The folder "locked" (mode 0555) allows no writing by an ordinary user. Mode 0711 on the
         // scratch folder lets that user pass through to reach it after the child drops root.
         ASSERT_EQ(mkdir(d.File("locked").c_str(), 0555), 0);
         ASSERT_EQ(chmod(d.Path().c_str(), 0711), 0);
       },
       "locked", true, "Permission denied"},
      {"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.File("iphist.dat").c_str(), 0666), 0); }, "",
       false, "No such device or address"},
      {"a symbolic link",
       [](const TempDir& d) {
         WriteFileBytes(d.File("target"), "203.0.113.1\r\n");
         // The link points at an existing file, yet the expected reason is too many levels of
         // symbolic links. That is the error open reports when told not to follow a link at the
         // final name.
         ASSERT_EQ(symlink("target", d.File("iphist.dat").c_str()), 0);
       },
       "", false, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scratch folder for each case, so the obstacles of one case never meet the next.
    TempDir d;
    c.plant(d);
    const std::string folder = d.File(c.folder);
    // An ordinary user may not reach the build folder (a clone in a home folder of mode 0700): the
    // child loads a copy of the stand-in module from a folder of the scratch folder instead.
    const std::string modules = d.File("modules");
    // Mode 0755 lets the child read the module copy after it drops to an ordinary user.
    ASSERT_EQ(mkdir(modules.c_str(), 0755), 0);
    std::filesystem::copy_file(FakeDir("two") + "/libwsock32.so", modules + "/libwsock32.so");
    const ChildOutcome outcome = RunInChild(
        [&] {
          // Set inside the child, so the stack it creates loads the copy and not the module in the
          // build folder.
          SetModuleSearchDirs({modules});
          // Only the permission case needs an ordinary user, because the FIFO and the link stop
          // root too. The group is dropped before the user, since setgid is refused once the
          // process is no longer root. Exit codes 3, 4 and 5 tell which child step went wrong.
          if (c.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
          if (chdir(folder.c_str()) != 0) return 4;
          auto watch = std::make_unique<TIdIPWatch>(nullptr);
          watch->RecordAddress(A);
          watch.reset();
          // Exit 0 also requires that the failed write left the shared stack freed.
          return TIdComponent::SharedStack() == nullptr ? 0 : 5;
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    // The name is the relative default because the child changed into the folder. For the FIFO,
    // "No such device or address" is what a write open without a reader gives when the open does
    // not block, so that case also shows the destructor never waits for a reader.
    EXPECT_EQ(outcome.errors, std::string("Quorvel: Cannot create file iphist.dat: ") + c.reason + "\n");
  }
}

#endif  // _WIN32

}  // namespace
