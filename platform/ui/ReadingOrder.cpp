/*
 * Sorts control boxes into reading order and pairs edit boxes with their labels. The indices are
 * stable-sorted by top. Each row starts at the first box not yet placed and takes the boxes that
 * follow whose middle lies above that box's bottom. Each row is then stable-sorted by left.
 * NamingLabels walks the result.
 */
#include "ReadingOrder.h"

#include <algorithm>
#include <cstddef>

namespace ui {

namespace {

// Twice the middle, to stay in whole numbers.
int Middle2(const ControlBox& box) {
  return 2 * box.top + box.height;
}

}  // namespace

std::vector<int> ReadingOrder(const std::vector<ControlBox>& boxes) {
  std::vector<int> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  auto at = [&boxes](int i) -> const ControlBox& { return boxes[static_cast<std::size_t>(i)]; };
  // A stable sort keeps creation order for equal tops.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return at(a).top < at(b).top; });
  std::vector<int> out;
  out.reserve(order.size());
  for (std::size_t start = 0; start < order.size();) {
    const ControlBox& first = at(order[start]);
    // Example: the first box has top 0 and height 20, so the limit is 40. A box with top 5 and
    // height 10 gives 20, so it joins the row. A box with top 25 and height 10 gives 60, so it
    // starts the next row.
    std::size_t end = start + 1;
    while (end < order.size() && Middle2(at(order[end])) < 2 * (first.top + first.height)) ++end;
    std::vector<int> row(order.begin() + static_cast<long>(start), order.begin() + static_cast<long>(end));
    // Boxes with equal left keep their order by top.
    std::stable_sort(row.begin(), row.end(), [&](int a, int b) { return at(a).left < at(b).left; });
    out.insert(out.end(), row.begin(), row.end());
    start = end;
  }
  return out;
}

std::vector<int> NamingLabels(const std::vector<ControlBox>& boxes) {
  std::vector<int> labels(boxes.size(), -1);
  const std::vector<int> order = ReadingOrder(boxes);
  // The first control in reading order has nothing before it, so its entry stays -1. A label
  // followed by another label and then an edit box names nothing: only the label directly before
  // an edit box counts.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const auto field = static_cast<std::size_t>(order[i]);
    const auto before = static_cast<std::size_t>(order[i - 1]);
    if (boxes[field].kind == ControlKind::Edit && boxes[before].kind == ControlKind::Label)
      labels[field] = order[i - 1];
  }
  return labels;
}

}  // namespace ui
