// A picture of the program as the bytes of an icon resource (the form CreateIconFromResourceEx
// takes): a bitmap header with twice the height, the 32-bit colour rows bottom-up as blue, green,
// red, alpha, then the one-bit mask rows bottom-up, each padded to 32 bits, a set bit transparent.
#pragma once

#include <cstdint>
#include <vector>

#include "IconImage.h"

namespace win32 {

// Empty for a picture without pixels.
std::vector<std::uint8_t> IconResourceBits(const TIconImage& image);

}  // namespace win32
