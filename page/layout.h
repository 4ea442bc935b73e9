// Where printouts stand on a sheet: the block's size, how far its marks
// reach, the margins a printer needs, and whether a paper holds two.
#pragma once
#include <string>

#include "page/paper.h"
#include "platform/result.h"

namespace page {

// Marks around the block reach this far beyond it (crop and fold marks),
// and two blocks on a sheet keep the margins a printer needs.
inline constexpr double mark_reach = 18;      // 0.25 in
inline constexpr double least_margin = 18;    // 0.25 in from every edge
inline constexpr double least_between = 36;   // 0.5 in between two blocks
// The printed block: 69 condensed columns, 54 lines at eight to the inch.
inline constexpr double block_width = 69 * 72 / 17.14, block_height = 54 * 9.0;

// Whether the paper holds two blocks within the margins, or why not.
pc::result<> two_up_check(const paper_size& paper);

}  // namespace page
