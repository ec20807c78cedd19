// A small palette picture compiled into the program, and the program's named picture resources.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Rows of `width` palette indices, one hexadecimal digit ('0'..'F') a pixel; a '.' is transparent.
struct TIconImage {
  int width = 0;
  int height = 0;
  std::array<std::uint32_t, 16> palette{};  // 0xRRGGBB
  const char* const* rows = nullptr;
  // The same picture drawn pixel by pixel for smaller sizes, ended by nullptr; nullptr for none.
  // Shrinking the picture smudges its details; these are what small sizes show instead.
  const TIconImage* const* drawings = nullptr;

  // 0xAARRGGBB of one pixel.
  std::uint32_t Pixel(int x, int y) const;
  // The drawing made for size x size pixels, or nullptr when the picture has none of that size
  // (it is then the picture itself, scaled).
  const TIconImage* DrawnFor(int size) const;
};

// Makes a picture findable by name; the program registers "MAINICON" from a static initializer.
void RegisterIconResource(const std::string& name, const TIconImage* image);
// nullptr when no picture has that name.
const TIconImage* FindIconResource(const std::string& name);
