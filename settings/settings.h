// The settings file (config.toml): what the DOS options record cannot hold.
//
//   lpt1 = "cups:Office"          # destinations, as --lpt1 and --lpt2 take them
//   lpt2 = "/dev/usb/lp1"
//   paper = "a4"                  # the paper of a rendered page
//   offset = [3.0, -2.0]          # mm the page moves: right, down
//   per_page = 2                  # labels a sheet
//   style = "jcard"               # the card: "block" (the printer's) or "jcard"
//   font = "DejaVu Sans"          # a typeset card's typeface
//   colors = "art"                # a typeset card's colours: "plain" or "art"
//   panels = 3                    # a typeset card's panels: 3 or 4
//   [destination."cups:Office"]   # for one destination: paper, offset, the card
//   paper = "letter"
//   [deck.bedroom]                # a deck's tape counter (timing/deck.h)
//   model = "reel"
//   tape = "C90"
//   points = [[0, "0:00"], [100, "2:05"], [300, "8:10"]]
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "timing/deck.h"

struct page_choice {
  std::string paper;  // "" when not said
  bool has_offset = false;
  double offset_mm[2] = {0, 0};
  // The card: "block" or "jcard"; a fontconfig family; "plain" or "art";
  // 3 or 4 panels ("" and 0 when not said).
  std::string style, font, colors;
  int panels = 0;
  std::string back;  // "short" or "long" ("" when not said)
  std::string theme;  // a card's design by name ("" when not said; checked where it is used)
  std::string duplex;  // "long", "short" or "auto": both sides of the sheet ("" when not said)
  // The shell's window on a shell label: from and to, in points from the
  // label's top (from < 0 when not said).
  double shell_window[2] = {-1, -1};
};

// A sheet of labels of one's own ([sheet.NAME]), in points.
struct sheet_choice {
  std::string paper;
  double label[2] = {0, 0}, pitch[2] = {0, 0}, margins[2] = {0, 0};
  int columns = 0, rows = 0;
  bool marks = false;
};

struct settings_file {
  std::string lpt[2];  // "" when not said
  page_choice page;
  // [card] panels: a card of one's own measured case, each panel's height
  // in points from the back flap on (none when not said).
  std::vector<double> card_panels;
  int per_page = 0;  // 0 when not said
  std::map<std::string, page_choice> destinations;
  std::map<std::string, sheet_choice> sheets;
  std::map<std::string, deck_profile> decks;  // fitted to their points
  std::string default_deck;  // the deck timing uses when none is named; "" none
  bool print_program_name = true;  // false: the printout's credit line blank (not on LPT devices)
};

// Reads the text of a settings file named file, or says in one line,
// naming the file, the line and the key, what is wrong ("config.toml:3:
// paper: \"a3x\" is no paper libpaper knows"); every key is checked, none
// ignored. paper_known says whether a paper's name is one the program takes.
pc::result<settings_file> settings_parse(std::string_view text, const std::string& file,
                                         bool (*paper_known)(std::string_view));

// Whether a deck's name can stand in the file as a bare key.
bool deck_name_ok(const std::string& name);
// The settings text with the deck's table in place of the one of that
// name (or after the rest), every other line as it was.
std::string settings_with_deck(const std::string& text, const deck_profile& d);
