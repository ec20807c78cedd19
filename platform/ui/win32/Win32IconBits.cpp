/*
 * Packs a picture into one buffer in a single pass: the bitmap header is copied first, then each
 * buffer row is filled from the picture's rows taken bottom to top, writing the colour bytes and,
 * for pixels with no alpha, the mask bit in the same step.
 */
#include "Win32IconBits.h"

#include <windows.h>

#include <cstring>

namespace win32 {

std::vector<std::uint8_t> IconResourceBits(const TIconImage& image) {
  // A zero or negative size, or no rows, returns an empty vector before any size is computed.
  if (image.width <= 0 || image.height <= 0 || !image.rows) return {};
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  const std::size_t colorBytes = width * height * 4;
  // Mask rows hold one bit per pixel rounded up to whole 32-bit words: a width of 40 gives (40 +
  // 31) / 32 = 2 words, 8 bytes per row.
  const std::size_t maskStride = (width + 31) / 32 * 4;
  const std::size_t maskBytes = maskStride * height;

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = image.width;
  header.biHeight = image.height * 2;  // colour and mask, one above the other
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biSizeImage = static_cast<DWORD>(colorBytes + maskBytes);

  // The buffer starts zeroed, so every mask bit is clear (opaque) until the loop sets one.
  std::vector<std::uint8_t> bits(sizeof header + colorBytes + maskBytes, 0);
  std::memcpy(bits.data(), &header, sizeof header);
  std::uint8_t* const color = bits.data() + sizeof header;
  std::uint8_t* const mask = color + colorBytes;
  for (std::size_t row = 0; row < height; ++row) {
    // Buffer row 0 holds the picture's last row: a height of 16 reads y = 15 first.
    const int y = static_cast<int>(height - 1 - row);  // bottom-up
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t argb = image.Pixel(static_cast<int>(x), y);
      std::uint8_t* const pixel = color + (row * width + x) * 4;
      // The low byte of the ARGB value goes first, giving blue, green, red, alpha in memory.
      pixel[0] = static_cast<std::uint8_t>(argb);
      pixel[1] = static_cast<std::uint8_t>(argb >> 8);
      pixel[2] = static_cast<std::uint8_t>(argb >> 16);
      pixel[3] = static_cast<std::uint8_t>(argb >> 24);
      // Only a pixel with alpha 0 sets its mask bit; the leftmost pixel is the high bit, so x = 9
      // sets 0x40 in byte 1 of its row.
      if ((argb >> 24) == 0) mask[row * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  return bits;
}

}  // namespace win32
