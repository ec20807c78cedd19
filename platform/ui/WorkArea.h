// Keeping a window on the screen: where a frame goes so that it stands wholly inside the work area
// of its screen (the screen less the panels and docks).
#pragma once

#include "UiTypes.h"

namespace ui {

struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// The frame's outer corner for a frame of `size` wanted at `place`: `place` itself where the frame
// fits there, else moved the least distance that makes it fit. A frame wider or taller than the
// area starts at the area's left or top edge, so its title bar and first controls stay in reach.
// An empty area leaves the place as it is.
TPoint FitIntoArea(TPoint place, TSize size, const ScreenArea& area);

// Of several screens' areas, the one that holds most of the frame; where none holds any of it, the
// one nearest to the frame. Index -1 for no areas.
int AreaForFrame(TPoint place, TSize size, const ScreenArea* areas, int count);

}  // namespace ui
