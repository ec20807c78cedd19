// The program's texts are UTF-8; the wide Win32 functions take UTF-16.
#pragma once

#include <string>

namespace win32 {

// A byte that is not part of a well-formed UTF-8 sequence (a stray continuation byte, a cut-off
// or overlong sequence, an encoded surrogate, a value past U+10FFFF) becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace win32
