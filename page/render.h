// Printed sheets as pages of a PDF, or an SVG or PNG picture, at true size.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "page/card.h"
#include "page/layout.h"
#include "page/page.h"
#include "page/paper.h"
#include "platform/result.h"

namespace page {

// pixels: the picture's width and height (4 bytes each, this machine's
// order), then its rows of 4 bytes a pixel (BGRA as cairo keeps them,
// opaque), for a program that draws it itself.
enum class image_format { pdf, svg, png, pixels };


struct render_settings {
  paper_size paper;
  bool paper_given = false;  // the user's choice (else a CUPS queue's own paper)
  // PDF: 2 puts two blocks side by side on the sheet turned to landscape,
  // centred, each at its true size; start 2 leaves the first place of the
  // first sheet empty (a half-used sheet).
  int per_page = 1;
  int start = 1;
  double offset_x = 0, offset_y = 0;  // points the page moves: right, down
  double dpi = 150;   // PNG only
  std::string title;  // PDF title (UTF-8)
  bool marks = true;  // crop marks at the corners, fold marks at the panels
  // A sheet to calibrate by: rulers in inches and millimetres from the
  // block's corner, and a line saying the paper and the offset.
  bool test_page = false;
  // Text of the printout to leave blank (the program's name and version,
  // print_program_name = false); "" none. Never for a printer device.
  std::string blanked;
  // SVG and PNG: the card alone (its block, its marks and a small margin
  // around them), not the whole sheet; the offset is the printer's, not
  // the picture's.
  bool card_only = false;
  // The printer's block, or a typeset card (drawn for sheets that carry
  // one; see page/card.h).
  card_look card;
  // PDF, a card a sheet: both sides of the sheet, the outside (back flap,
  // spine, front) on one page and the inside panels on the next, each
  // where it lands behind its own when the sheet is turned over its long
  // or short edge; the back side moved by its own offset (points).
  enum class sides { one, long_edge, short_edge } duplex = sides::one;
  double back_offset_x = 0, back_offset_y = 0;
  bool duplex_from_queue = false;  // the edge as a CUPS queue binds (sides-default)
  // Shell labels and spines: the sheet they are placed on (start: the
  // first place used).
  sticker_sheet sheet;
  // A PDF made a sheet at a time written to this descriptor as it is made
  // (finish then gives no bytes), so that a long one is never all in
  // memory; -1: kept and given by finish.
  int out_fd = -1;
};

// The bytes of the page: PDF takes every sheet; SVG and PNG take exactly
// one. The same sheets and settings always give the same bytes.
pc::result<std::string> render(const std::vector<printed_sheet>& sheets, image_format format,
                               const render_settings& settings);

// The renderer opened and fontconfig read (its configuration and cache,
// the faces of the block looked up): for a caller with a core to spare,
// while another thread reads the label and decodes its cover.
void warm_up();

// A PDF made a sheet at a time: a collection need not be in memory at once.
class pdf_document {
 public:
  explicit pdf_document(const render_settings& settings);
  ~pdf_document();
  pdf_document(const pdf_document&) = delete;
  pdf_document& operator=(const pdf_document&) = delete;
  void add(printed_sheet sheet);
  // Ends the document: its bytes.
  pc::result<std::string> finish();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace page
