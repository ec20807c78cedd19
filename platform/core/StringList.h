// An ordered list of texts: unsorted, duplicates allowed, entries in the order added.
#pragma once

#include <string>
#include <vector>

class TStringList {
 public:
  TStringList() = default;

  // Appends and gives the new entry's index.
  int Add(std::string text);
  // Throws EStringListError "List index out of bounds (%d)" for an index outside the list.
  void Delete(int index);
  const std::string& Get(int index) const;
  const std::string& operator[](int index) const { return Get(index); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

  // Creates or truncates the file and writes every text followed by CR LF, the last one included.
  // Throws EFCreateError "Cannot create file %s" when the file cannot be created, and also when the
  // name is a symbolic link or anything but a regular file (which are left as they are), and
  // EWriteError when the bytes do not all reach it; both carry the system's reason.
  void SaveToFile(const std::string& fileName) const;
  // The bytes SaveToFile writes.
  std::string Text() const;

 private:
  [[noreturn]] static void IndexError(int index);
  std::vector<std::string> items_;
};
