/*
 * Tests whether print fits on paper inside the least margins, in points (72 to the inch) with 1e-6
 * of slack for rounding, and gives either a placement or a failure naming the paper.
 */
#include "page/layout.h"

#include <cstdio>

#include <algorithm>

namespace page {

pc::result<> two_up_check(const paper_size& paper) {
  double w = std::max(paper.width, paper.height), h = std::min(paper.width, paper.height);
  // Marks reach out on both sides of each block, so the width counts mark_reach four times.
  if (2 * (block_width + 2 * mark_reach) + 2 * least_margin + least_between <= w + 1e-6 &&
      block_height + 2 * mark_reach + 2 * least_margin <= h + 1e-6)
    return {};
  return pc::fail(paper.name +
                  " holds no two labels side by side (with 0.25 in margins and 0.5 "
                  "in between, landscape)");
}

pc::result<paper_place> place_on_paper(const print_box& b, double reach, const paper_size& paper,
                                       const char* what) {
  double w = b.right - b.left + 2 * reach, h = b.bottom - b.top + 2 * reach;
  double room_w = paper.width - 2 * least_margin, room_h = paper.height - 2 * least_margin;
  constexpr double e = 1e-6;
  if (w <= room_w + e && h <= room_h + e) {
    // Moved only as far as it must be to stand inside the margins.
    auto in = [&](double low, double high, double limit) {
      // With a margin of 18, a low edge at 10 gives a shift of +8. The size test above keeps that
      // shift from pushing the far edge out by more than the slack.
      if (low < least_margin) return least_margin - low;
      if (high > limit - least_margin) return limit - least_margin - high;
      return 0.0;
    };
    return paper_place{in(b.left - reach, b.right + reach, paper.width),
                       in(b.top - reach, b.bottom + reach, paper.height), false};
  }
  // Fits only with its sides swapped, so the flag is set and no shift is worked out.
  if (h <= room_w + e && w <= room_h + e) return paper_place{0, 0, true};
  char said[200];
  // A long paper name is cut off at the buffer's end.
  std::snprintf(said, sizeof said, "the %s is %.2f x %.2f in; %s is %.2f x %.2f in (%.2f in margins)",
                what, (b.right - b.left) / 72, (b.bottom - b.top) / 72, paper.name.c_str(),
                paper.width / 72, paper.height / 72, least_margin / 72);
  return pc::fail(said);
}

}  // namespace page
