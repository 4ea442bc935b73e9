// The renderer's side of the typeset card: drawing a laid-out card.
#pragma once
#include <cairo.h>

#include <mutex>

#include "page/card.h"
#include "page/page.h"

namespace page {

// Draws the card with its top left corner at (left, top) of the context's
// user space; a failure when no font was found.
// Only the panels whose bits are set in panels (bit 0 the back flap).
pc::result<> draw_card(cairo_t* cr, const typeset_card& card, double left, double top,
                       unsigned panels = ~0u);
// A page's lines of text in the card's face (DejaVu Sans), each cut at a
// word to its width; a failure when there is no font.
pc::result<> draw_text_lines(cairo_t* cr, const std::vector<printed_sheet::text_line>& lines);
// The panels of each side of a card printed on both sides of the sheet.
inline constexpr unsigned outside_panels = 0b111;
inline constexpr unsigned inside_panels = ~outside_panels;

// The tops and bottoms of the card's panels below its top edge: where it
// folds.
std::vector<double> card_folds(const typeset_card& card);

// Held while fontconfig is asked for a face or its configuration is read
// anew: the printer's faces and a card's are each looked up once, and a
// reread must not replace the configuration under another lookup.
std::mutex& font_lookup_lock();

}  // namespace page
