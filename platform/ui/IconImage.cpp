/*
 * Reads one pixel of a palette picture, picks the copy drawn for a given square size, and keeps a
 * process-wide table of pictures by name.
 */
#include "IconImage.h"

#include <map>

std::uint32_t TIconImage::Pixel(int x, int y) const {
  if (!rows || x < 0 || y < 0 || x >= width || y >= height) return 0;
  const char c = rows[y][x];
  // 'B' gives index 11. A '.', any other character, a null row table or a point outside the
  // picture gives 0, which is fully transparent.
  int index = -1;
  if (c >= '0' && c <= '9') index = c - '0';
  if (c >= 'A' && c <= 'F') index = c - 'A' + 10;
  if (index < 0) return 0;
  return 0xFF000000u | palette[static_cast<std::size_t>(index)];
}

const TIconImage* TIconImage::DrawnFor(int size) const {
  if (width == size && height == size) return this;
  // Walks the list up to its nullptr entry; the picture's own size is checked first.
  for (const TIconImage* const* d = drawings; d && *d; ++d)
    if ((*d)->width == size && (*d)->height == size) return *d;
  return nullptr;
}

namespace {

// The map is a function-local static, so a registration from another file's static initializer
// finds it already built.
std::map<std::string, const TIconImage*>& Resources() {
  static std::map<std::string, const TIconImage*> resources;
  return resources;
}

}  // namespace

void RegisterIconResource(const std::string& name, const TIconImage* image) {
  Resources()[name] = image;
}

const TIconImage* FindIconResource(const std::string& name) {
  const auto it = Resources().find(name);
  return it == Resources().end() ? nullptr : it->second;
}
