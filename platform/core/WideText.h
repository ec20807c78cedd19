// Windows only: text in one of the system's code pages as the wide characters its "W" functions take.
#pragma once

#include <windows.h>

#include <string>

namespace qv {

inline std::wstring WideFromCodePage(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
  return wide;
}

}  // namespace qv
