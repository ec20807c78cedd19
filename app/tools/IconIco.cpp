// Writes the program's picture as a Windows icon file: one 32 x 32 image in 16 colours (4 bits a
// pixel, the palette of the picture) with its transparency mask. The Windows build compiles it
// into the program as MAINICON, so Explorer shows the same picture the window and the tray show.
// Built and run on the build machine: IconIco OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MainIcon.h"

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

int Index(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // transparent
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
    return 2;
  }
  const TIconImage& icon = MainIcon();
  const unsigned w = static_cast<unsigned>(icon.width), h = static_cast<unsigned>(icon.height);
  const unsigned xorRow = (w / 2 + 3) / 4 * 4;        // 4 bits a pixel, rows padded to 32 bits
  const unsigned andRow = ((w + 7) / 8 + 3) / 4 * 4;  // 1 bit a pixel
  const unsigned imageSize = 40 + 16 * 4 + xorRow * h + andRow * h;

  std::vector<std::uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(h));
  out.push_back(16);  // colours
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits a pixel
  Put32(out, imageSize);
  Put32(out, 6 + 16);  // where the image starts

  // The bitmap header: twice the height, for the colour bits and the mask below them.
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h * 2);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);  // uncompressed
  Put32(out, xorRow * h + andRow * h);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 16);
  Put32(out, 0);
  for (std::uint32_t rgb : icon.palette) {  // stored blue, green, red, 0
    out.push_back(static_cast<std::uint8_t>(rgb & 0xFF));
    out.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xFF));
    out.push_back(0);
  }
  // Bottom row first, as bitmaps are stored. A transparent pixel is black in the colour bits and
  // set in the mask.
  for (unsigned y = h; y-- > 0;) {
    std::vector<std::uint8_t> row(xorRow, 0);
    for (unsigned x = 0; x < w; ++x) {
      const int index = Index(icon.rows[y][x]);
      const unsigned v = index < 0 ? 0u : static_cast<unsigned>(index);
      row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 == 0 ? v << 4 : v));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (unsigned y = h; y-- > 0;) {
    std::vector<std::uint8_t> row(andRow, 0);
    for (unsigned x = 0; x < w; ++x)
      if (Index(icon.rows[y][x]) < 0) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
    out.insert(out.end(), row.begin(), row.end());
  }

  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
