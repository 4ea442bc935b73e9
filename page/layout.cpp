/*
 * Decides whether a paper, turned landscape, has room for two blocks with their marks, margins and
 * gap.
 */
#include "page/layout.h"

#include <algorithm>

namespace page {

pc::result<> two_up_check(const paper_size& paper) {
  double w = std::max(paper.width, paper.height), h = std::min(paper.width, paper.height);
  // Comes to about 723.7 by 558 points, so letter, 792 by 612, passes.
  if (2 * (block_width + 2 * mark_reach) + 2 * least_margin + least_between <= w + 1e-6 &&
      block_height + 2 * mark_reach + 2 * least_margin <= h + 1e-6)
    return {};
  return pc::fail(paper.name +
                  " holds no two labels side by side (with 0.25 in margins and 0.5 "
                  "in between, landscape)");
}

}  // namespace page
