/*
 * Declares the command-line options that shape a printed or rendered label, and makes the cover
 * picture and the typeset card that such a layout needs. Parsing fills a layout_options, while
 * typeset_card_of works from render_settings, whose card style decides whether a card is made at
 * all. The cover and the card are shared pointers to const data, so one decoded cover can serve
 * many labels. Failures come back as a pc::result, and typeset_card_of also says its notes and
 * layout failures as it goes.
 */
#include "cli/layout_options.h"
#include "cli/command_support.h"
#include "cli/number_checks.h"
#include "collection/voice.h"
#include "printout/print_layout.h"

// A good result can hold a null pointer, so a caller must test the result for failure and then the
// pointer for whether there is a card.
pc::result<std::shared_ptr<const page::typeset_card>> typeset_card_of(
    const std::string& file, const label_record& l, const page::render_settings& layout,
    const std::shared_ptr<const page::cover_art>& cover, bool cover_given) {
  // The block style needs no typeset card, and returning here also means that no note is said for
  // it.
  if (layout.card.style == page::card_style::block) return std::shared_ptr<const page::typeset_card>();
  label_card text = label_card_of(l, file);
  if (!text.note.empty()) say(text.note);
  // cover_given goes along with cover because a null cover alone cannot tell a --cover that failed
  // from one that was not asked for.
  auto [card, note] = page::make_typeset_card(text.text, layout.card, cover_given, cover);
  if (!note.empty()) say(note);
  // Laid out here to learn whether the card can be set and what there is to note; the layout
  // itself is dropped and the card is what is returned.
  pc::result<page::card_layout> set = page::lay_out_card(*card);
  if (!set) {
    // Said here with the file's name, while the failure returned has the message alone. A caller
    // that says it again would repeat it.
    say(file + ": " + set.message());
    return pc::fail(set.message());
  }
  for (const std::string& n : set->notes) say(file + ": " + n);
  return card;
}

// Reads, then decodes. A failed read is passed on as the decoding's error, so the one test below
// covers both steps.
pc::result<std::shared_ptr<const page::cover_art>> cover_option(const std::string& path) {
  pc::result<std::string> bytes = page::cover_read(path, false);
  pc::result<std::shared_ptr<const page::cover_art>> decoded =
      bytes ? page::cover_decode(*bytes) : bytes.error();
  if (decoded) return decoded;
  // The reason gets the consequence added to it, and the path goes along as the failure's subject.
  return pc::fail(decoded.error().why + "; the card goes without it", path);
}

// Each option is bound to a member of o by reference and written when app parses, so o must
// outlive the parsing. The "With --style ..." conditions are help text only: no option here is set
// to need or exclude another. Where check is used a bad value stops the parsing; an option without
// it takes its text as given.
void add_layout_options(CLI::App& app, layout_options& o, bool per_page) {
  app.add_option("--paper", o.paper, "letter, a4, legal ... (any paper libpaper knows)");
  app.add_option("--offset", o.offset, "X,Y: millimetres the rendered page moves (right, down)");
  // When per_page is false the option is not registered, and o.per_page keeps the value it came
  // with.
  if (per_page)
    app.add_option("--per-page", o.per_page, "Labels on a sheet: 1, or 2 on the sheet turned")
        ->check(whole_number(1, 2));
  // One option serves two meanings, a place on a sheet turned for two labels and a place on a
  // sticker sheet, so its range is wide enough for the second.
  app.add_option("--start", o.start,
                 "With --per-page 2: 2 leaves the first place empty; with --style shell or "
                 "spine: the first free place of a part-used sheet")
      ->check(whole_number(1, 2500));
  app.add_flag("--no-marks", o.no_marks, "No crop or fold marks");
  app.add_option("--style", o.style,
                 "The card: block (the printer's, the default), jcard (typeset, with the cover "
                 "on its front), shell (the cassette's own stickers, side A and B) or spine "
                 "(the spines alone, for a shelf)");
  // The sheet names are asked for when the command is set up, so the help follows the page code's
  // list. Names from config.toml can be given too, so that list is not used as a check.
  app.add_option("--sheet", o.sheet,
                 "With --style shell: the sticker sheet (" + page::sticker_sheet_names() +
                     ", plain, or [sheet.NAME] of config.toml)")
      ->option_text("NAME");
  app.add_option("--cover", o.cover,
                 "With --style jcard: the cover's picture (PNG or JPEG), else the one beside "
                 "the label with its name (NAME.JPG)");
  app.add_option("--panels", o.panels,
                 "With --style jcard: 4, 3 without the inside flap, 5 with a fifth panel (the "
                 "songs that do not fit the fourth, else the recording's details)")
      ->check(whole_number(3, 5));
  // IsMember compares exactly, case included, and option_text puts the two choices in the help in
  // place of the type and the check's own description.
  app.add_option("--back", o.back, "With --style jcard: the back flap short (0.625 in) or long (1 in)")
      ->check(CLI::IsMember({"short", "long"}))
      ->option_text("short|long");
  app.add_option("--card", o.card,
                 "With --style jcard: a card's sizes by name: " + page::card_template_names() +
                     ", or mine (config.toml's [card] panels)")
      ->option_text("NAME");
  app.add_option("--duplex", o.duplex,
                 "With --style jcard, a card a sheet: both sides of the sheet, the inside panels "
                 "on the back, turned over its long or short edge (auto: as the CUPS queue "
                 "binds, else long)")
      ->check(CLI::IsMember({"long", "short", "auto"}))
      ->option_text("long|short|auto");
  app.add_option("--offset-back", o.offset_back,
                 "X,Y: millimetres the back of a --duplex sheet moves (right, down)")
      ->option_text("X,Y");
  app.add_flag("--bleed", o.bleed,
               "With --style jcard: the art and background 1/8 in past the trim, the crop marks "
               "moved out as far");
  app.add_option("--front", o.front,
                 "With --style jcard: portrait (upright, as a bought tape: the cover a square "
                 "the panel's width; the default with a cover) or landscape (across, as a blank "
                 "tape's card)")
      ->check(CLI::IsMember({"portrait", "landscape"}))
      ->option_text("portrait|landscape");
  app.add_option("--cover-side", o.cover_side, "With --front landscape: the cover at the left or right")
      ->check(CLI::IsMember({"left", "right"}))
      ->option_text("left|right");
  app.add_option("--cover-fit", o.cover_fit,
                 "A cover that is not square: fit (whole, on its own colour; the default) or "
                 "fill (cropped to fill the square)")
      ->check(CLI::IsMember({"fit", "fill"}))
      ->option_text("fit|fill");
  // Has no list check because X,Y is accepted beside the named parts, and a fixed set of words
  // could not cover it.
  app.add_option("--cover-focus", o.cover_focus,
                 "With --cover-fit fill: the part kept: top, center, bottom, or X,Y from 0 to 1")
      ->option_text("top|center|bottom|X,Y");
  app.add_option("--spine-direction", o.spine_direction,
                 "The spine read from the bottom up (up, the default) or from the top down (down)")
      ->check(CLI::IsMember({"up", "down"}))
      ->option_text("up|down");
  // As with the sheets and card sizes, the names in the help come from the page code, so a theme
  // added there shows here without a change.
  app.add_option("--theme", o.theme,
                 "With --style jcard: the card's design: " + page::card_theme_names() +
                     " (a bought tape's coloured spine, a typewriter's mix tape, large type for "
                     "a shelf)")
      ->option_text("NAME");
  app.add_option("--font", o.font, "With --style jcard: the typeface (DejaVu Sans)");
  app.add_option("--colors", o.colors,
                 "With --style jcard: plain (black on white) or art (from the cover)");
  app.add_flag("--no-program-name", o.no_program_name,
               "The printout's line with the program's name left blank (not on a printer "
               "device)");
}
