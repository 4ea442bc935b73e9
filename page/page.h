// What an ESC/P printer puts on paper for a stream of bytes: the text of each
// sheet at its place, in points from the sheet's top left corner.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page/card.h"

namespace page {

// The grid the codes set: 10 cpi pica, 17.14 cpi condensed.
inline constexpr double points_per_inch = 72.0;
inline constexpr double pica_pitch = points_per_inch / 10.0;
inline constexpr double condensed_pitch = points_per_inch / 17.14;

// Characters printed side by side in one pass: a word, for the renderer.
struct printed_run {
  double x = 0;        // left edge of the first character cell
  double top = 0;      // top edge of the line the run is on
  double advance = 0;  // width of each character cell
  double line_height = 0;
  bool bold = false;    // double strike or emphasized
  std::u32string text;  // no blanks
};

struct printed_sheet {
  std::vector<printed_run> runs;
  // Set: the sheet shows this typeset card, its corner where the runs'
  // corner is, in place of the runs.
  std::shared_ptr<const typeset_card> card;
  // Set: the sheet is a sheet of stickers, each typeset card (a shell
  // label or a spine) with its top left corner at its place, in place of
  // the runs; marks: crop marks at each.
  struct sticker {
    std::shared_ptr<const typeset_card> card;
    double left = 0, top = 0;
  };
  std::vector<sticker> stickers;
  bool sticker_marks = false;
  // Set: a page of text (a catalogue's), each line from its left end on
  // its baseline, cut where a word ends to its width with an ellipsis.
  struct text_line {
    double x = 0, y = 0, size = 9, width = 0;
    bool bold = false;
    std::string utf8;
  };
  std::vector<text_line> lines;
};

// The stickers of the labels' cards in order, as many to a sheet as it has
// places, from place start (1 the first) of the first sheet: two a card
// for shells (side A's, then B's), one for spines.
std::vector<printed_sheet> sticker_pages(const std::vector<std::shared_ptr<const typeset_card>>& cards,
                                         const sticker_sheet& sheet, int start);

// Where a card with no runs to stand by goes: from the sheet's corner.
inline constexpr double least_card_margin = 36;

// Interprets the codes a printout uses (ESC @, ESC l, ESC Q, SI and DC2,
// ESC G/H and ESC E/F, the line-spacing codes, ESC C, CR, LF, FF, BS, HT);
// every other code is skipped with its parameters. Bytes from 20h up are
// printed as code page 437 characters.
std::vector<printed_sheet> escp_sheets(std::string_view bytes);

// The box from the top left of the first character cell to the bottom
// right of the last, over every run (a card's: the card's own); false for
// an empty sheet.
struct box {
  double left, top, right, bottom;
};
bool ink_box(const printed_sheet& sheet, box& out);

// The text of a sheet as a reader would copy it: one UTF-8 line per line
// position from the top (empty where nothing printed), columns counted from
// the leftmost character printed, blanks where nothing printed.
std::vector<std::string> sheet_lines(const printed_sheet& sheet);

// The printer's bytes with every run equal to blanked made blanks of its
// length (the printout's credit line, print_program_name = false).
void blank_text(std::string& bytes, const std::string& blanked);

}  // namespace page
