// Writes the program's picture as a PNG file (the installed icon): 8-bit RGBA, the image data in
// stored (uncompressed) deflate blocks, which every reader takes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MainIcon.h"

namespace {

// The same bitwise CRC-32 as in IconFiles.cpp; a PNG chunk's CRC covers its type and data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

// Wraps the rows in a zlib stream of stored blocks of at most 65535 bytes each, followed by the
// big-endian Adler-32; the 32 × 32 picture's 4128 bytes fit in one block.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, (b << 16) | a);
  return out;
}

}  // namespace

// Takes exactly one argument, the output path. Exits with 2 for a wrong count, 1 when the file
// cannot be opened, written or closed, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  const TIconImage& icon = MainIcon();
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < icon.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < icon.width; ++x) {
      const std::uint32_t argb = icon.Pixel(x, y);
      // Pixel gives ARGB, but PNG wants red, green, blue and then alpha, so alpha moves from the
      // top byte to the last. Each row is 1 + 4 × width bytes.
      raw.push_back(static_cast<std::uint8_t>(argb >> 16));
      raw.push_back(static_cast<std::uint8_t>(argb >> 8));
      raw.push_back(static_cast<std::uint8_t>(argb));
      raw.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
  }
  // The eight-byte PNG signature, followed by IHDR, IDAT and an empty IEND.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(icon.width));
  Put32(header, static_cast<std::uint32_t>(icon.height));
  // 8 bits per channel, colour type 6 (RGBA), and methods 0 for compression, filter and interlace.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
