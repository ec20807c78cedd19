// Writes the installed icons, all from the program's own picture (MAINICON), so the taskbar, the
// tray and the menus show one picture at every size:
//   <dir>/<n>x<n>/apps/quorvel.png  for the hicolor sizes: 32 is the picture itself, and 16, 22
//                                   and 24 its drawings for those sizes; the larger sizes scale
//                                   it by area (crisp at 64 and 128);
//   <dir>/scalable/apps/quorvel.svg the picture's pixels as squares, for any other size.
// PNGs are 8-bit RGBA with the image data in stored (uncompressed) deflate blocks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MainIcon.h"

namespace {

// Bitwise CRC-32 with the reflected polynomial and no table. `0u - (crc & 1u)` is all ones when
// the low bit is set and zero otherwise, so the polynomial is folded in only for odd values.
// Because the value is inverted on entry and exit, a previous result can be passed back as `crc`
// to continue over more bytes.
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

// A PNG chunk is the big-endian length of the data alone, then the four-letter type and the data,
// then a CRC over type and data but not the length; that is why type and data are gathered in
// `body` first.
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& raw) {
  // 0x78 0x01 is deflate with a 32 KiB window; 0x7801 is 31 × 991, as the header check requires.
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t pos = 0;
  // The do-while gives an empty input one final block too. A stored block holds at most 65535
  // bytes: 32 × 32 gives 32 × (1 + 128) = 4128 bytes in one block, while 128 × 128 gives 128 × 513
  // = 65664, a block of 65535 and a last one of 129.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    // Bit 0 marks the last block and type bits 00 mean stored; then come the length and its ones'
    // complement, low byte first.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, written big-endian after the last block.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, (b << 16) | a);
  return out;
}

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // colour premultiplied by alpha, 0..1
};

Rgba SourcePixel(const TIconImage& icon, int x, int y) {
  const std::uint32_t argb = icon.Pixel(x, y);
  const double a = static_cast<double>(argb >> 24) / 255.0;
  return {a * static_cast<double>((argb >> 16) & 0xFF) / 255.0,
          a * static_cast<double>((argb >> 8) & 0xFF) / 255.0, a * static_cast<double>(argb & 0xFF) / 255.0,
          a};
}

std::uint8_t Byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// The picture at size x size: each target pixel is the average of the source area it covers.
std::vector<std::uint8_t> Scaled(const TIconImage& icon, int size) {
  std::vector<std::uint8_t> rgba;
  // Source pixels per target pixel along each axis. 32 / 64 = 0.5 puts every target pixel inside a
  // single source pixel, which keeps 64 and 128 crisp; 32 / 48 ≈ 0.667 makes target pixels
  // straddle two.
  const double step = static_cast<double>(icon.width) / size;
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      const double x0 = tx * step, x1 = x0 + step, y0 = ty * step, y1 = y0 + step;
      Rgba sum;
      for (int sy = static_cast<int>(y0); sy < static_cast<int>(std::ceil(y1)); ++sy) {
        // Each source pixel is weighted by how much of it the target square covers. For size 48,
        // tx = 1 spans x 0.667 to 1.333: a third of column 0 and a third of column 1.
        const double h = std::min<double>(y1, sy + 1) - std::max<double>(y0, sy);
        for (int sx = static_cast<int>(x0); sx < static_cast<int>(std::ceil(x1)); ++sx) {
          const double w = (std::min<double>(x1, sx + 1) - std::max<double>(x0, sx)) * h;
          const Rgba p = SourcePixel(icon, sx, sy);
          sum.r += p.r * w;
          sum.g += p.g * w;
          sum.b += p.b * w;
          sum.a += p.a * w;
        }
      }
      // The weights sum to step along each axis, so their total is step squared.
      const double area = step * step;
      const double a = sum.a / area;
      // PNG stores straight colour, so the premultiplied average is divided by its alpha, and a
      // fully transparent result gets colour 0. Half over white and half over transparent averages
      // r 0.5 and a 0.5, which is written as red 255 with alpha 128.
      rgba.push_back(a > 0 ? Byte(sum.r / area / a) : 0);
      rgba.push_back(a > 0 ? Byte(sum.g / area / a) : 0);
      rgba.push_back(a > 0 ? Byte(sum.b / area / a) : 0);
      rgba.push_back(Byte(a));
    }
  }
  return rgba;
}

std::vector<std::uint8_t> Png(int size, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    const auto row = rgba.begin() + static_cast<long>(y) * size * 4;
    raw.insert(raw.end(), row, row + size * 4);
  }
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(size));
  Put32(header, static_cast<std::uint32_t>(size));
  // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  return png;
}

// One square per run of same-coloured pixels in a row; transparent pixels are left out.
std::string Svg(const TIconImage& icon) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(icon.width) + "\" height=\"" +
         std::to_string(icon.height) + "\" viewBox=\"0 0 " + std::to_string(icon.width) + " " +
         std::to_string(icon.height) + "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width;) {
      const std::uint32_t argb = icon.Pixel(x, y);
      int end = x + 1;
      while (end < icon.width && icon.Pixel(end, y) == argb) ++end;
      // Only pixels with nonzero alpha become rectangles; a run ends wherever the full ARGB value
      // changes.
      if (argb >> 24) {
        char colour[8];
        // Masking to 24 bits keeps the text at '#' plus six hex digits, which with the terminator
        // fills the 8 bytes.
        std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(argb & 0xFFFFFF));
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(end - x) + "\" height=\"1\" fill=\"" + colour + "\"/>\n";
      }
      x = end;
    }
  }
  return svg + "</svg>\n";
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write, and its result counts, because buffered bytes may first
  // fail to reach the file there.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ICON-FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const TIconImage& icon = MainIcon();
  bool ok = true;
  for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    // When the picture has a drawing for this size, that drawing is the source, and at equal width
    // the step is 1, so its pixels pass through unchanged. Other sizes are averaged from the
    // 32-pixel picture.
    const TIconImage* drawn = icon.DrawnFor(size);
    const std::vector<std::uint8_t> png = Png(size, drawn ? Scaled(*drawn, size) : Scaled(icon, size));
    // `&& ok` comes last so that every size is still written after an earlier failure.
    ok = WriteFile(dir / name / "apps" / "quorvel.png", std::string(png.begin(), png.end())) && ok;
  }
  ok = WriteFile(dir / "scalable" / "apps" / "quorvel.svg", Svg(icon)) && ok;
  if (!ok) std::fprintf(stderr, "cannot write the icons into %s\n", argv[1]);
  // Returns 0 when every file was written, 1 when any failed, and 2 for a wrong argument count.
  return ok ? 0 : 1;
}
