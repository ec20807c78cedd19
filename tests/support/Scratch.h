// Scratch folders, the current folder and environment variables, each put back when the helper
// goes out of scope, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A name under the system's temporary folder that nothing has yet.
std::string UniqueTempPath(const std::string& stem);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a folder the current directory while this lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Sets an environment variable while this lives; the old value (or its absence) comes back after.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The bytes of a file; empty when there is none.
std::string FileBytes(const std::string& path);

void WriteFileBytes(const std::string& path, const std::string& bytes);
