// Byte order and the dotted address text of the module's conversion calls.
#pragma once

#include <cstdint>

namespace qvsock {

uint32_t SwapToNetwork32(uint32_t value);
uint16_t SwapToNetwork16(uint16_t value);

// The address (network byte order) written as "a.b.c.d", a, b, c or d being one part of up to 32,
// 24, 16 or 8 bits in the short forms "a", "a.b" and "a.b.c"; each part decimal, octal with a
// leading 0 or hexadecimal with a leading 0x. Gives false for anything else: no blanks, signs,
// empty parts or trailing text.
bool ParseDottedAddress(const char* text, uint32_t& address);

// "a.b.c.d" for an address in network byte order, in the calling thread's buffer (valid until the
// thread's next conversion).
char* FormatDottedAddress(uint32_t address);

}  // namespace qvsock
