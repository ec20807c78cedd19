#include <windows.h>

#include "SystemText.h"
#include "WideText.h"

namespace qv {

std::string SystemTextToUtf8(const std::string& text) {
  // Every byte means a character in a single-byte code page; an invalid sequence of a multi-byte
  // one (Asian systems) becomes the code page's default character rather than nothing.
  const std::wstring wide = WideFromCodePage(CP_ACP, text);
  if (wide.empty()) return {};
  const int n = static_cast<int>(wide.size());
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return {};
  std::string utf8(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
  return utf8;
}

}  // namespace qv
