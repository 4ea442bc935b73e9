// The typeset card: a label's fields set in a real typeface on the panels
// of a J-card, with the album's cover on the front. Drawn by the renderer
// in place of the printer's block wherever a page is rendered.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/card_text.h"
#include "platform/result.h"

namespace page {

// A J-card's panels, top to bottom, all card_width wide.
inline constexpr double card_width = 288;        // 4.0 in
inline constexpr double back_flap_height = 45;   // 0.625 in
inline constexpr double long_back_flap_height = 72;  // 1 in
inline constexpr double spine_height = 36;       // 0.5 in
inline constexpr double front_height = 180;      // 2.5 in
inline constexpr double inside_flap_height = 180;  // 2.5 in
// No text on a card is set smaller than this.
inline constexpr double least_text_size = 6;
inline constexpr double least_spine_size = least_text_size;

// block: the printer's; jcard: the typeset card; shell: the two stickers
// of the cassette itself (side A's and side B's); spine: the card's spine
// alone, for a shelf relabelled at once.
enum class card_style { block, jcard, shell, spine };

// A sheet of stickers (or plain paper cut into labels): where each label
// is, in points, and whether it needs crop marks.
struct sticker_sheet {
  std::string name, paper;  // paper: as libpaper names it ("letter")
  double label_width = 252, label_height = 119.25;  // 3 1/2 x 1 21/32 in
  double pitch_x = 288, pitch_y = 119.25;           // from one label's corner to the next
  double left = 36, top = 38.25;                    // the first label's corner from the sheet's
  int columns = 2, rows = 6;
  bool marks = false;  // crop marks: on plain paper, not on stickers
};
// The sheets everyone has: Avery 5198 (Letter) and the same labels on A4.
const std::vector<sticker_sheet>& sticker_sheets();
std::string sticker_sheet_names();
// How the front is read: upright, as a bought tape's (the cover a square
// the panel's width, the text turned with it), or across, as a blank
// tape's card; automatic: upright when there is a cover and an inside flap.
enum class front_look { automatic, portrait, landscape };

// A card's design: its typeface, its largest sizes and its colours, the
// same layout for every one (a table, not a way of its own).
struct card_theme {
  const char* name;
  const char* font;        // a fontconfig family ("" the look's own)
  double scale;            // of the largest sizes the layout tries
  double spine_least;      // the spine's text never smaller
  double paper[3], ink[3];  // the card's background and its text
  double band[3], band_ink[3];  // the spine's band and its text (band < 0: none)
};
const std::vector<card_theme>& card_themes();
std::string card_theme_names();
const card_theme& theme_named(const std::string& name);  // plain when there is none

// How a typeset card looks, as the user chose it.
struct card_look {
  card_style style = card_style::block;
  int panels = 4;   // 3: no inside flap, the songs on the front's lower part; 5: a fifth panel
  bool long_back = false;  // the back flap 1 in (else 0.625 in)
  // A card of one's own: each panel's height in points, back flap first
  // (none: the panels and back above).
  std::vector<double> shape;
  // The art and the background 1/8 in past the trim, the crop marks
  // moved out as far.
  bool bleed = false;
  std::string font = "DejaVu Sans";  // a fontconfig family
  bool art_colours = false;  // the background from the art, text that reads on it
  front_look front = front_look::automatic;
  bool cover_right = false;  // across: the cover at the right end (else the left)
  // The whole picture on its own colour (fit), or cropped to fill the
  // square (fill) keeping the part at the focus (0 left or top, 1 right
  // or bottom).
  bool cover_fill = false;
  double focus_x = 0.5, focus_y = 0.5;
  bool spine_down = false;  // the spine read from the top down (else from the bottom up)
  std::string theme = "plain";  // a name of card_themes()
  // shell: which side's sticker (0 A, 1 B), its size, and the band where
  // the shell's window is (no text there), in points from its top.
  int side = 0;
  double label_width = 252, label_height = 119.25;
  double window_top = 50, window_bottom = 80;
};

using card_song = pc::card_song;
using card_text = pc::card_text;

// A decoded picture (opaque: the renderer's).
struct cover_art;

struct typeset_card {
  card_text text;
  card_look look;
  std::shared_ptr<const cover_art> art;  // null: no art
};

// The cards of the common templates by name: each panel's height in
// inches, back flap first.
struct card_template {
  const char* name;
  std::vector<double> inches;
};
const std::vector<card_template>& card_templates();
// Their names, "standard, long-back, ...".
std::string card_template_names();

// The heights of a card's panels, back flap first; and their sum.
std::vector<double> panel_heights(const card_look& look);
double card_height(const card_look& look);
// The height of a card of the usual sizes with a number of panels.
double card_height(int panels);
// How far past the trim a card's art and background reach.
inline constexpr double bleed_reach = 9;  // 1/8 in
// The safe zone: text at least this far inside a trim, and from a fold.
inline constexpr double safe_from_trim = 9, safe_from_fold = 4.5;

// The most a cover may be: bytes read, pixels decoded.
inline constexpr size_t cover_most_bytes = 50u << 20;
inline constexpr double cover_most_pixels = 40e6;

// Reads a picture file of at most cover_most_bytes: a regular file only
// (a FIFO or device is never waited on); found_beside: a file the program
// found by itself, never followed through a link. Its bytes, or why not
// at the file.
pc::result<std::string> cover_read(const std::string& path, bool found_beside);

// The cover of a label file: the picture beside it with its stem
// (RUMOURS.JPG, .JPEG or .PNG beside RUMOURS.LBL, in any case); null when
// there is none, a failure when the one there cannot be shown.
pc::result<std::shared_ptr<const cover_art>> cover_beside(const std::string& label_file);
// The pictures of a folder ("" this one) named stem and .jpg, .jpeg or
// .png, in any case as DOS matches names, JPEG first.
std::vector<std::string> pictures_named(const std::string& folder, const std::string& stem);
// The file of that picture read: none when there is none.
struct picture_file {
  std::string path, bytes;
};
pc::result<std::optional<picture_file>> cover_file_beside(const std::string& label_file);

// Decodes PNG or JPEG bytes within the bounds above; a failure (no file
// name) when they are no picture the card can show.
pc::result<std::shared_ptr<const cover_art>> cover_decode(const std::string& bytes);

// Where a card's text and art go, as the renderer lays them out: every
// box in points from the card's top left corner.
struct card_box {
  // fill: a band of colour under the text set on it.
  enum kind_t { text, art, fill } kind = text;
  int panel = 0;  // index into card_layout::panels
  // Where it is on the card (for a turned frame, what it covers).
  double left = 0, top = 0, right = 0, bottom = 0;
  double size = 0;    // text: the font's size in points
  bool bold = false;
  std::string words;  // text: the line as set (UTF-8)
  // Its frame: turned this many quarters clockwise, its corner at origin
  // on the card; and the box in the frame: text from (x, y) on its
  // baseline, the art from its top left corner (x, y), width by height.
  int turn = 0;
  double origin_x = 0, origin_y = 0;
  double x = 0, y = 0, width = 0, height = 0;
  // Text: its colour, fill: the band's (first < 0: the layout's ink).
  double colour[3] = {-1, 0, 0};
};

struct card_panel {
  std::string name;  // "back flap", "spine", "front", "inside flap"
  double top = 0, bottom = 0;
};

struct card_layout {
  double width = card_width;  // a shell label's own width
  // A shell label's window: the band no text may cross (top < 0: none).
  double band_top = -1, band_bottom = -1;
  std::vector<card_panel> panels;
  std::vector<card_box> boxes;
  double background[3] = {1, 1, 1}, ink[3] = {0, 0, 0};  // RGB
  // What a person should know of how it was set: the font used for one
  // that is not there, the label's own names set for whole ones.
  std::vector<std::string> notes;
};

// The layout the renderer draws for a card; a failure when no font could
// be found.
pc::result<card_layout> lay_out_card(const typeset_card& card);

// (Inline: decoded by whichever renderer the caller has, the module's or
// its own.)
inline pc::result<std::shared_ptr<const cover_art>> cover_beside(const std::string& label_file) {
  pc::result<std::optional<picture_file>> file = cover_file_beside(label_file);
  if (!file) return file.error();
  if (!*file) return std::shared_ptr<const cover_art>();
  pc::result<std::shared_ptr<const cover_art>> art = cover_decode((*file)->bytes);
  if (!art) return pc::fail(art.error().why, (*file)->path);
  return art;
}

// The typeset card of a printout: its text and look, its cover the one
// given (given: --cover was, even when it could not be shown and cover is
// null), else the picture beside its label file; note says why that one
// cannot be shown, "" else. (Inline for the same reason as cover_beside.)
struct made_card {
  std::shared_ptr<const typeset_card> card;
  std::string note;
};
inline made_card make_typeset_card(const card_text& text, const card_look& look, bool given,
                                   std::shared_ptr<const cover_art> cover) {
  auto card = std::make_shared<typeset_card>();
  std::string note;
  card->text = text;
  card->look = look;
  // Stickers and spines show no cover; only its colour, where the card
  // takes its colours from it. (A shelf's batch keeps every card until
  // its sheets are placed: a decoded cover each would be megabytes each.)
  bool sticker = look.style == card_style::shell || look.style == card_style::spine;
  if (sticker && !look.art_colours) return {card, note};
  if (given) {
    card->art = std::move(cover);
  } else if (pc::result<std::shared_ptr<const cover_art>> art = cover_beside(text.label_file)) {
    card->art = *art;
  } else {
    note = art.message() + "; the card goes without it";
  }
  return {card, note};
}

// Whether a layout is sound, or what is wrong with it: the art outside its
// panel, text outside the panel's safe zone (safe_from_trim inside a trim,
// safe_from_fold from a fold), two boxes that overlap, text smaller than
// least_text_size.
pc::result<> layout_check(const card_layout& layout);

// The contrast of two colours (WCAG: 1 to 21; the renderer's).
double contrast_ratio(const double a[3], const double b[3]);

}  // namespace page
