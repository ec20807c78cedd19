// TStringList: order, index errors and the bytes SaveToFile writes.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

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
  for (const std::string& name : {dir.File("no-such-folder/list.txt"), dir.Path(), std::string()}) {
    try {
      ListOf({"a"}).SaveToFile(name);
      ADD_FAILURE() << "'" << name << "' cannot be created";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file " + name);
    }
  }
}

}  // namespace
