// The order in which a reader meets a form's controls, and which label names which field: what a
// screen reader announces follows the screen, not the order the controls were made in.
#pragma once

#include <vector>

#include "Backend.h"

namespace ui {

struct ControlBox {
  ControlKind kind = ControlKind::Label;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Indices of `boxes` in reading order: row by row from the top, each row from the left. A control
// belongs to the row of the first control above it whose height spans its middle.
std::vector<int> ReadingOrder(const std::vector<ControlBox>& boxes);

// For each control, the index of the label that names it, or -1: an edit box is named by the
// label that comes right before it in reading order (its caption above it or to its left).
std::vector<int> NamingLabels(const std::vector<ControlBox>& boxes);

}  // namespace ui
