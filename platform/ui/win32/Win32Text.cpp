/*
 * Converts between UTF-8 and UTF-16 one code point at a time: UTF-8 input is decoded by
 * NextCodePoint and split into surrogate pairs where needed, UTF-16 input is paired inline and
 * re-encoded by AppendUtf8. Neither direction fails; malformed input becomes U+FFFD, and each step
 * consumes at least one unit, so both loops end.
 */
#include "Win32Text.h"

#include <cstdint>

namespace win32 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at text[i]; advances i past what it used.
char32_t NextCodePoint(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  // A byte below 0x80 is its own code point.
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the sequence length and which low bits it carries; minimum is
  // the smallest value that needs that length, used for the overlong check.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    // A stray continuation byte, or a lead of 0xF8 or above, is replaced on its own.
    ++i;
    return kReplacement;
  }
  std::size_t at = i + 1;
  for (int k = 1; k < length; ++k, ++at) {
    // For E2 82 followed by 41, U+FFFD is returned with i past the first two bytes, and 41 is then
    // read as 'A'.
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) {
      // A cut-off sequence: only the bytes read so far are replaced, the next one starts afresh.
      i = at;
      return kReplacement;
    }
    value = (value << 6) | (byte(at) & 0x3F);
  }
  i = at;
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is replaced; i has still moved
  // past both bytes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  // Each input byte yields at most one UTF-16 unit, so text.size() is an upper bound.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 gives v = 0xF600, so the pair is 0xD83D, 0xDE00.
      const char32_t v = c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate pairs only with the unit right after it; ++i then skips that low half.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (text[i + 1] - 0xDC00u));
        ++i;
      } else {
        c = kReplacement;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace win32
