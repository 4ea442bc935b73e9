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

// Where a printout of a size (a block or a card, reach its marks beyond
// it) stands on a paper: where it is when it fits there within the
// margins, else moved in from the edges it crosses, else turned a quarter
// and centred when only that fits; a failure with both sizes when neither
// does ("the card is 4.00 x 6.13 in; a6 is 4.13 x 5.83 in").
struct paper_place {
  double dx = 0, dy = 0;  // moved by, when not turned
  bool turned = false;
};
struct print_box {
  double left, top, right, bottom;
};
pc::result<paper_place> place_on_paper(const print_box& b, double reach, const paper_size& paper,
                                       const char* what);

}  // namespace page
