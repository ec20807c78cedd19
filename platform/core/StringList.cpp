#include "StringList.h"

#include <cstdio>
#include <memory>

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

void TStringList::SaveToFile(const std::string& fileName) const {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::string bytes = Text();
  std::unique_ptr<std::FILE, Closer> file(std::fopen(fileName.c_str(), "wb"));
  if (!file) throw EFCreateError(qv::Format("Cannot create file %s", fileName.c_str()));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // fclose flushes: a full disk shows up here, not in fwrite.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) throw EWriteError("Stream write error");
}
