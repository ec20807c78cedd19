/*
 * Converts values between host and network byte order, and IPv4 addresses between dotted text and
 * network-order numbers. ParseDottedAddress reads up to four dot-separated parts through ReadPart,
 * packs them into a host-order value and swaps it; FormatDottedAddress writes a network-order
 * address into a per-thread buffer.
 */
#include "AddressText.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace qvsock {

namespace {

thread_local char dotted[16];

// Reads one part of a dotted address at text, advancing it; false when there is no number or it
// exceeds 32 bits.
bool ReadPart(const char*& text, uint32_t& value) {
  unsigned base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  int digits = 0;
  for (;; ++text, ++digits) {
    const char c = *text;
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    // A digit too large for the base, such as the 8 of octal "08", fails the part rather than
    // ending it.
    if (d >= base) return false;
    v = v * base + d;
    if (v > 0xffffffffu) return false;
  }
  if (digits == 0) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

uint32_t SwapToNetwork32(uint32_t value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return ((value & 0xffu) << 24) | ((value & 0xff00u) << 8) | ((value >> 8) & 0xff00u) | (value >> 24);
}

uint16_t SwapToNetwork16(uint16_t value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return static_cast<uint16_t>((value << 8) | (value >> 8));
}

bool ParseDottedAddress(const char* text, uint32_t& address) {
  if (!text) return false;
  uint32_t parts[4];
  int count = 0;
  for (;;) {
    if (count == 4 || !ReadPart(text, parts[count])) return false;
    ++count;
    if (*text == '\0') break;
    if (*text != '.') return false;
    ++text;
  }
  // The last part fills the bits the parts before it leave.
  uint32_t host = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 0xff) return false;
    host |= parts[i] << (24 - 8 * i);
  }
  const uint32_t last = parts[count - 1];
  // Example: "10.1" gives count 2, lastBits 24 and host 0x0A000001; a last part of 1<<24 or more
  // fails.
  const int lastBits = 32 - 8 * (count - 1);
  if (lastBits < 32 && last >> lastBits != 0) return false;
  host |= last;
  address = SwapToNetwork32(host);
  return true;
}

char* FormatDottedAddress(uint32_t address) {
  unsigned char b[4];
  // The bytes are read in memory order, where a network-order address already has its first octet
  // first.
  std::memcpy(b, &address, sizeof b);
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return dotted;
}

}  // namespace qvsock
