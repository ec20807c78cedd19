/*
 * Fits a frame into a screen's work area one axis at a time through FitSpan. Among several areas
 * it picks the one whose overlap with the frame has the largest area, or, while no area overlaps
 * at all, the one with the smallest summed horizontal and vertical gap.
 */
#include "WorkArea.h"

#include <algorithm>
#include <climits>

namespace ui {

namespace {

// The start of a span of `length` wanted at `start`, kept inside [low, low + room).
int FitSpan(int start, int length, int low, int room) {
  // Example: start 900, length 300, low 0, room 1024 is clamped into [0, 724] and gives 724; a
  // length of 1100 is not less than the room of 1024 and gives 0.
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

long long Overlap(int a, int aLength, int b, int bLength) {
  return std::max(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

long long Gap(int a, int aLength, int b, int bLength) {
  if (a + aLength <= b) return b - (a + aLength);
  if (b + bLength <= a) return a - (b + bLength);
  return 0;
}

}  // namespace

TPoint FitIntoArea(TPoint place, TSize size, const ScreenArea& area) {
  if (area.width <= 0 || area.height <= 0) return place;
  return {FitSpan(place.x, size.width, area.left, area.width),
          FitSpan(place.y, size.height, area.top, area.height)};
}

int AreaForFrame(TPoint place, TSize size, const ScreenArea* areas, int count) {
  int best = -1;
  long long bestCover = 0, bestGap = LLONG_MAX;
  for (int i = 0; i < count; ++i) {
    const ScreenArea& a = areas[i];
    const long long cover =
        Overlap(place.x, size.width, a.left, a.width) * Overlap(place.y, size.height, a.top, a.height);
    const long long gap =
        Gap(place.x, size.width, a.left, a.width) + Gap(place.y, size.height, a.top, a.height);
    // Strict > keeps the first of equal covers. The gap is weighed only while no earlier area has
    // any cover, so an area with cover always beats every gap. Example: a frame at x 2000 of width
    // 100 beside an area of left 0 and width 1920 has a gap of 80.
    if (cover > bestCover || (bestCover == 0 && cover == 0 && gap < bestGap)) {
      best = i;
      bestCover = cover;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace ui
