/*
 * Checks how win32::IconResourceBits lays out an icon image as raw bytes: a 40-byte
 * BITMAPINFOHEADER, then 32-bit colour rows, then a one-bit transparency mask, both bitmaps stored
 * bottom-up. Each test builds a small palette image and reads the returned vector back by byte
 * offset.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "Win32IconBits.h"

namespace {

// memcpy reads the header without depending on how the vector's bytes are aligned.
BITMAPINFOHEADER HeaderOf(const std::vector<std::uint8_t>& bits) {
  BITMAPINFOHEADER header{};
  std::memcpy(&header, bits.data(), sizeof header);
  return header;
}

// 3 x 2: top row red, transparent, blue; bottom row white, black, transparent.
const char* const kRows[] = {"1.2", "30."};
TIconImage SmallImage() {
  TIconImage image;
  image.width = 3;
  image.height = 2;
  image.palette[0] = 0x000000;
  image.palette[1] = 0xFF0000;
  image.palette[2] = 0x0000FF;
  image.palette[3] = 0xFFFFFF;
  image.rows = kRows;
  return image;
}

TEST(Win32IconBits, HeaderDescribesColourAndMaskOneAboveTheOther) {
  const auto bits = win32::IconResourceBits(SmallImage());
  // Worked sizes: colour is 3 pixels × 2 rows × 4 bytes = 24; each mask row's 3 bits round up to
  // one 32-bit word, so 4 bytes × 2 rows = 8.
  const std::size_t colour = 3 * 2 * 4, mask = 4 * 2;  // mask rows padded to 32 bits
  ASSERT_EQ(bits.size(), 40 + colour + mask);
  const BITMAPINFOHEADER header = HeaderOf(bits);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 3);
  // Height 4 is twice the image's 2 rows, because the header covers the colour and mask bitmaps
  // stacked together.
  EXPECT_EQ(header.biHeight, 4);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biCompression, 0u);
  EXPECT_EQ(header.biSizeImage, colour + mask);
}

TEST(Win32IconBits, RowsRunBottomUpInBlueGreenRedAlpha) {
  const auto bits = win32::IconResourceBits(SmallImage());
  ASSERT_GE(bits.size(), 40u + 24u);
  // Colour data starts right after the 40-byte header; transparent pixels are zero in all four
  // bytes, alpha included.
  const std::uint8_t* c = bits.data() + 40;
  const std::uint8_t expected[24] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0,    0,    0,    0,     // bottom row first
      0x00, 0x00, 0xFF, 0xFF, 0,    0,    0,    0,    0xFF, 0x00, 0x00, 0xFF,  // then the top row
  };
  EXPECT_EQ(std::memcmp(c, expected, sizeof expected), 0);
  const std::uint8_t* m = c + 24;
  // Set bits mark the transparent pixels, most significant bit first.
  EXPECT_EQ(m[0], 0x20);  // bottom row: the third pixel
  EXPECT_EQ(m[1] | m[2] | m[3], 0);
  EXPECT_EQ(m[4], 0x40);  // top row: the second pixel
  EXPECT_EQ(m[5] | m[6] | m[7], 0);
}

TEST(Win32IconBits, WideRowsTakeTheNextMaskWord) {
  static const char* const rows[] = {"................................."};  // 33 transparent
  TIconImage image;
  image.width = 33;
  image.height = 1;
  image.rows = rows;
  const auto bits = win32::IconResourceBits(image);
  ASSERT_EQ(bits.size(), 40u + 33u * 4u + 8u);
  // 33 pixels need 33 mask bits, which round up to two 32-bit words (8 bytes) per row: pixels 1–32
  // fill the first four bytes, and the 33rd is the top bit of the fifth byte, hence 0x80.
  const std::uint8_t* m = bits.data() + 40 + 33 * 4;
  EXPECT_EQ(m[0] & m[1] & m[2] & m[3], 0xFF);
  EXPECT_EQ(m[4], 0x80);
  EXPECT_EQ(m[5] | m[6] | m[7], 0);
}

// A default image with no size gives no bytes, and so does a 4 × 4 size with no rows to read.
TEST(Win32IconBits, NoPixelsNoBits) {
  TIconImage image;
  EXPECT_TRUE(win32::IconResourceBits(image).empty());
  image.width = 4;
  image.height = 4;  // no rows
  EXPECT_TRUE(win32::IconResourceBits(image).empty());
}

}  // namespace
