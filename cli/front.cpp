/*
 * Turns the user's options and settings file into the values a page is drawn with. The settings
 * come from read_user_settings, which gets its text through read_text_file and yields the
 * settings_file that page_layout and destination_text take. page_layout settles each choice by
 * rank, and calls sheet_for only once the paper and the card's style are known, since the sheet
 * depends on both. Lengths given in millimetres or inches become points on the way. Nothing is
 * shared between calls, and a refusal comes back as a result with its message.
 */
#include "cli/front.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "page/paper.h"
#include "platform/dos_file.h"
#include "platform/private_folder.h"
#include "printers/destination.h"
#include "printout/print_layout.h"

// The limit is tested as the bytes arrive, since a pipe has no size to ask for beforehand. At most
// one buffer beyond it is ever held, and a text of exactly that many bytes passes.
pc::result<std::string> read_text_file(const std::string& path, size_t most) {
  // "-": standard input.
  // Non-blocking: a FIFO under the name never holds the program (what is
  // no regular file is refused below).
  int fd = path == "-" ? ::dup(STDIN_FILENO)
                       : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return pc::fail_errno(errno, path);
  // Once open, a pipe (bash's <(...)) is read as it comes.
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK) && path != "-")
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  char buf[65536];
  // Kept apart from errno, which the close below may overwrite before the failure is told.
  int err = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    // Zero is the end of the input. An error leaves here too, and what was read before it is
    // dropped, since err is tested before the text is returned.
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > most) break;
  }
  ::close(fd);
  if (err) return pc::fail_errno(err, path);
  if (text.size() > most)
    return pc::fail("longer than " + std::to_string(most / 1024) + " KB; refused", path);
  return text;
}

// No path or no file counts as success with default settings, so callers see an error only when a
// file's check, reading or parsing failed.
pc::result<settings_file> read_user_settings() {
  std::string path = pc::user_config_path("config.toml");
  if (path.empty()) return settings_file{};
  // No file there (or a folder this user may not look into): the
  // defaults. A file that is there but cannot be read is said, and so is
  // one that is not the user's own: settings name where files are written.
  pc::result<pc::settings_file> file = pc::settings_file_check(path);
  if (!file) return file.error();
  if (*file == pc::settings_file::none) return settings_file{};
  pc::result<std::string> text = read_text_file(path, 1 << 20);
  if (!text) return text.error();
  // The parser asks this callback whether a name is a paper. The size found is dropped;
  // page_layout parses the name again when it needs the size.
  pc::result<settings_file> read = settings_parse(*text, path, [](std::string_view name) {
    page::paper_size p;
    return page::paper_parse(name, p);
  });
  return read;
}

namespace {

// "1.5,-2" gives 1.5 and -2. On false, mm may already hold the first number, so a caller must not
// go on with it.
bool offset_parse(const std::string& text, double mm[2]) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  try {
    size_t used = 0;
    mm[0] = std::stod(text.substr(0, comma), &used);
    // stod stops quietly at the first character it cannot use, so the count must reach the comma:
    // in "1.5mm,2" it uses 3 characters of 5, and the text is refused.
    if (used != comma) return false;
    std::string y = text.substr(comma + 1);
    mm[1] = std::stod(y, &used);
    if (used != y.size()) return false;
  } catch (const std::exception&) {
    // stod throws both for text without a number and for one too large for a double.
    return false;
  }
  // stod also reads "inf" and "nan", which must not reach the layout. The bound itself is allowed:
  // 50 passes, 50.1 does not.
  return std::isfinite(mm[0]) && std::isfinite(mm[1]) && std::abs(mm[0]) <= 50 &&
         std::abs(mm[1]) <= 50;
}

// A point is 1/72 inch, so a millimetre is about 2.83 points and the largest offset, 50 mm, about
// 142.
constexpr double points_per_mm = 72 / 25.4;

}  // namespace

namespace {

// The sheet shell labels or spines go on: the one named (built in, or the
// settings' [sheet.NAME]), else the sticker sheet of the paper, else the
// labels in rows on plain paper with crop marks; checked against the paper.
pc::result<page::sticker_sheet> sheet_for(const settings_file& settings, const page::render_settings& s,
                                          const layout_options& o) {
  page::sticker_sheet sheet;
  const double gap = 18, margin = 36;  // plain paper: between labels, and at its edges
  double w = s.paper.width, h = s.paper.height;
  bool spine = s.card.style == page::card_style::spine;
  auto on_plain = [&](double lw, double lh) {
    page::sticker_sheet plain;
    plain.name = "plain";
    plain.paper = s.paper.name;
    plain.label_width = lw;
    plain.label_height = lh;
    plain.pitch_x = lw + gap;
    plain.pitch_y = lh + gap;
    // A row of n labels has n - 1 gaps, so one gap is added to the room before dividing by the
    // pitch. On letter paper (612 wide) with labels 252 wide: (612 - 72 + 18) / 270 = 2.07, so 2
    // columns. At least one is kept even when none fits; a label wider than the paper then gets a
    // negative left edge and is refused at the end.
    plain.columns = std::max(1, static_cast<int>((w - 2 * margin + gap) / plain.pitch_x));
    plain.rows = std::max(1, static_cast<int>((h - 2 * margin + gap) / plain.pitch_y));
    // Centres the block. The pitch counts a gap after the last column too, which is taken off:
    // (612 - (2 * 270 - 18)) / 2 = 45 in the example above.
    plain.left = (w - (plain.columns * plain.pitch_x - gap)) / 2;
    plain.top = (h - (plain.rows * plain.pitch_y - gap)) / 2;
    plain.marks = true;
    return plain;
  };
  if (spine) {
    sheet = on_plain(page::card_width, page::spine_height);
  } else if (!o.sheet.empty() && o.sheet != "plain") {
    bool found = false;
    for (const page::sticker_sheet& b : page::sticker_sheets())
      if (b.name == o.sheet) sheet = b, found = true;
    // Looked up after the built-in sheets, so a sheet in the settings replaces a built-in one of
    // the same name.
    if (auto it = settings.sheets.find(o.sheet); it != settings.sheets.end()) {
      const sheet_choice& c = it->second;
      sheet = {o.sheet, c.paper, c.label[0], c.label[1], c.pitch[0], c.pitch[1],
               c.margins[0], c.margins[1], c.columns, c.rows, c.marks};
      found = true;
    }
    if (!found)
      return pc::fail("--sheet: \"" + o.sheet + "\" is no sheet (" + page::sticker_sheet_names() +
                      ", plain, or [sheet.NAME] in config.toml)");
    // Only the size checked against changes here; s is const, and page_layout switches the paper
    // itself afterwards by the same rule.
    if (o.paper.empty() && sheet.paper != s.paper.name) {
      // The sheet's own paper, unless the user named one.
      page::paper_size p;
      if (page::paper_parse(sheet.paper, p)) w = p.width, h = p.height;
    }
  } else if (o.sheet.empty()) {
    // Plain paper is the fallback, laid out first and replaced when a sticker sheet is made for
    // this paper. The loop does not stop at a match, so the last one counts.
    sheet = on_plain(252, 119.25);
    for (const page::sticker_sheet& b : page::sticker_sheets())
      if (b.paper == s.paper.name) sheet = b;
  } else {
    // "plain" was asked for by name, so the sticker sheets are passed over even when one has this
    // paper.
    sheet = on_plain(252, 119.25);
  }
  // The far edge of the last label, without a gap after it: 45 + 270 + 252 = 567 in the letter
  // example.
  double right = sheet.left + (sheet.columns - 1) * sheet.pitch_x + sheet.label_width;
  double bottom = sheet.top + (sheet.rows - 1) * sheet.pitch_y + sheet.label_height;
  // Half a point of overhang is let through at the right and bottom, none at the left and top.
  if (right > w + 0.5 || bottom > h + 0.5 || sheet.left < 0 || sheet.top < 0) {
    char said[200];
    std::snprintf(said, sizeof said, "the sheet's labels reach %.2f x %.2f in; the paper is %.2f x %.2f in",
                  right / 72, bottom / 72, w / 72, h / 72);
    return pc::fail(said, "--sheet " + sheet.name);
  }
  return sheet;
}

}  // namespace

// Most choices go by rank: the option, the destination's table, the general page settings, then a
// built-in value. The order of the steps matters: the style decides whether a sheet is needed, and
// the panel count must be final before duplex is judged. The first refusal ends the call.
pc::result<page::render_settings> page_layout(const settings_file& settings,
                                              const std::string& destination,
                                              const layout_options& o) {
  page::render_settings s;
  const page_choice* mine = nullptr;
  if (auto it = settings.destinations.find(destination);
      !destination.empty() && it != settings.destinations.end())
    mine = &it->second;
  std::string paper = !o.paper.empty()                 ? o.paper
                      : mine && !mine->paper.empty() ? mine->paper
                                                     : settings.page.paper;
  if (paper.empty()) {
    s.paper = page::paper_default();
  } else if (page::paper_parse(paper, s.paper)) {
    // Set only when a name chose the paper, which tells it from the default paper.
    s.paper_given = true;
  } else {
    return pc::fail("--paper: \"" + paper +
                    "\" is no paper libpaper knows (letter, a4, legal, a5 ...)");
  }
  // One source gives both numbers; offsets are not added up. The has_offset flags, not a test for
  // zero, let a destination's 0,0 overrule the page's offset.
  double mm[2] = {0, 0};
  if (!o.offset.empty()) {
    if (!offset_parse(o.offset, mm)) {
      return pc::fail("--offset: \"" + o.offset + "\" is no X,Y in millimetres (each at most 50)");
    }
  } else if (mine && mine->has_offset) {
    mm[0] = mine->offset_mm[0];
    mm[1] = mine->offset_mm[1];
  } else if (settings.page.has_offset) {
    mm[0] = settings.page.offset_mm[0];
    mm[1] = settings.page.offset_mm[1];
  }
  s.offset_x = mm[0] * points_per_mm;
  s.offset_y = mm[1] * points_per_mm;
  // Zero means not given, at both the option and the settings.
  s.per_page = o.per_page ? o.per_page : settings.per_page ? settings.per_page : 1;
  s.start = o.start;
  s.marks = !o.no_marks;
  // The card: the command line, the destination's table, the file's own.
  auto pick = [&](const std::string& given, std::string page_choice::*key) {
    // Empty means not given, so a destination's table cannot clear a value the page settings hold;
    // it can only name another.
    if (!given.empty()) return given;
    if (mine && !(mine->*key).empty()) return mine->*key;
    return settings.page.*key;
  };
  std::string style = pick(o.style, &page_choice::style);
  if (!style.empty() && style != "block" && style != "jcard" && style != "shell" && style != "spine") {
    return pc::fail("--style: \"" + style + "\" is no card style (block, jcard, shell or spine)");
  }
  s.card.style = style == "jcard"   ? page::card_style::jcard
                 : style == "shell" ? page::card_style::shell
                 : style == "spine" ? page::card_style::spine
                                    : page::card_style::block;
  std::string colors = pick(o.colors, &page_choice::colors);
  if (!colors.empty() && colors != "plain" && colors != "art") {
    return pc::fail("--colors: \"" + colors + "\" is no choice of colours (plain or art)");
  }
  s.card.art_colours = colors == "art";
  if (std::string font = pick(o.font, &page_choice::font); !font.empty()) s.card.font = font;
  // Zero means not given here as well. The count is provisional: a card shape chosen below
  // replaces it.
  s.card.panels = o.panels                  ? o.panels
                  : mine && mine->panels    ? mine->panels
                  : settings.page.panels ? settings.page.panels
                                              : 4;
  s.card.long_back = pick(o.back, &page_choice::back) == "long";
  if (std::string theme = pick(o.theme, &page_choice::theme); !theme.empty()) {
    bool known = false;
    for (const page::card_theme& t : page::card_themes()) known = known || theme == t.name;
    if (!known)
      return pc::fail("theme: \"" + theme + "\" is no card theme (" + page::card_theme_names() + ")",
                      o.theme.empty() ? "config.toml" : "--theme");
    s.card.theme = theme;
  }
  s.card.bleed = o.bleed;
  // A card by name, or the one of the user's own case (the settings'
  // [card], also when nothing else names the card's sizes).
  if (o.card == "mine" || (o.card.empty() && !o.panels && o.back.empty() &&
                           !settings.card_panels.empty())) {
    // Only an explicit "mine" can fail here, since the other way in already requires panels in the
    // settings.
    if (settings.card_panels.empty())
      return pc::fail("--card mine: no [card] panels in the settings file");
    s.card.shape = settings.card_panels;
  } else if (!o.card.empty()) {
    const page::card_template* found = nullptr;
    for (const page::card_template& t : page::card_templates())
      if (o.card == t.name) found = &t;
    if (!found)
      return pc::fail("--card: \"" + o.card + "\" is no card (" + page::card_template_names() +
                      ", or mine)");
    // Templates keep their panels in inches and are converted here; the user's own panels above
    // are copied as they stand.
    for (double inches : found->inches) s.card.shape.push_back(inches * page::points_per_inch);
  }
  // The shape overrules the count: --panels 5 with a card of three panels gives 3, and the duplex
  // check below sees that 3.
  if (!s.card.shape.empty()) s.card.panels = static_cast<int>(s.card.shape.size());
  bool stickers = s.card.style == page::card_style::shell || s.card.style == page::card_style::spine;
  if (stickers) {
    pc::result<page::sticker_sheet> sheet = sheet_for(settings, s, o);
    if (!sheet) return sheet.error();
    s.sheet = *sheet;
    // The shell's window: the destination's, else the file's.
    const double* window = mine && mine->shell_window[0] >= 0 ? mine->shell_window
                           : settings.page.shell_window[0] >= 0 ? settings.page.shell_window
                                                                      : nullptr;
    // A table without a window has a negative first number, so the pointer is null when neither
    // table has one.
    if (window) {
      if (window[1] > sheet->label_height)
        return pc::fail("shell_window: reaches past the label (" +
                        std::to_string(sheet->label_height / 72).substr(0, 4) + " in tall)",
                        "config.toml");
      s.card.window_top = window[0];
      s.card.window_bottom = window[1];
    }
    // A sticker sheet is on its own paper, unless the user named one.
    if (o.paper.empty() && !sheet->paper.empty() && sheet->paper != s.paper.name)
      page::paper_parse(sheet->paper, s.paper);
    // Places count from 1 over the whole sheet: with 2 columns of 5 rows, --start 10 is the last
    // allowed and 11 is refused.
    int places = s.sheet.columns * s.sheet.rows;
    if (o.start > places)
      return pc::fail("--start: " + std::to_string(o.start) + ": the sheet has " +
                      std::to_string(places) + " places");
    // Replaces any --per-page or settings value; the sheet's columns and rows say how many go on
    // it.
    s.per_page = 1;
  } else if (o.start > 2) {
    return pc::fail("--start: " + std::to_string(o.start) + ": 1 or 2 (two to a sheet), or a sticker's place with --style shell or spine");
  }
  if (std::string duplex = pick(o.duplex, &page_choice::duplex); !duplex.empty()) {
    std::string what = o.duplex.empty() ? "duplex" : "--duplex";
    // This holds for duplex from the settings too: with another style it is refused, not ignored,
    // and the message names the key or the option accordingly.
    if (s.card.style != page::card_style::jcard)
      return pc::fail(what + ": the printer's block has one side; --style jcard prints a card on both");
    if (s.per_page == 2) return pc::fail(what + ": one card a sheet (not --per-page 2)");
    if (s.card.panels < 4)
      return pc::fail(what + ": a card of three panels has no inside; --panels 4 or 5");
    // auto: the queue's own binding, which the printer port asks for.
    s.duplex = duplex == "short" ? page::render_settings::sides::short_edge
                                 : page::render_settings::sides::long_edge;
    s.duplex_from_queue = duplex == "auto";
  }
  if (!o.offset_back.empty()) {
    // A pair of its own, so the front's offset stays as it was. The back's comes from the command
    // line alone.
    double back[2] = {0, 0};
    if (!offset_parse(o.offset_back, back))
      return pc::fail("--offset-back: \"" + o.offset_back + "\" is no X,Y in millimetres (each at most 50)");
    s.back_offset_x = back[0] * points_per_mm;
    s.back_offset_y = back[1] * points_per_mm;
  }
  s.card.front = o.front == "portrait"    ? page::front_look::portrait
                 : o.front == "landscape" ? page::front_look::landscape
                                          : page::front_look::automatic;
  s.card.cover_right = o.cover_side == "right";
  s.card.cover_fill = o.cover_fit == "fill";
  s.card.spine_down = o.spine_direction == "down";
  if (!o.cover_focus.empty()) {
    const std::string& f = o.cover_focus;
    double x = 0.5, y = 0.5;
    // Catches anything after the second number: "0.3,0.7" converts two items and passes,
    // "0.3,0.7x" converts three and is refused. The ranges are written as negated tests so that a
    // "nan", which sscanf can read, fails them too.
    char tail = 0;
    if (f == "top") {
      // Only the height moves; x stays in the middle at 0.5.
      y = 0;
    } else if (f == "bottom") {
      y = 1;
    } else if (f != "center" && f != "centre" &&
               (std::sscanf(f.c_str(), "%lf,%lf%c", &x, &y, &tail) != 2 || !(x >= 0 && x <= 1) ||
                !(y >= 0 && y <= 1))) {
      return pc::fail("--cover-focus: \"" + f + "\" is none of top, center, bottom or X,Y from 0 to 1");
    }
    s.card.focus_x = x;
    s.card.focus_y = y;
  }
  // The PC's printout names the program; a card of today need not.
  if (o.no_program_name || !settings.print_program_name) s.blanked = print_credit;
  return s;
}

std::string destination_text(const settings_file& settings, const std::string& given,
                             const char* variable) {
  if (!given.empty()) return given;
  const char* v = std::getenv(variable);
  // A variable set to nothing counts as not set.
  if (v && *v) return v;
  // The variable's last character picks the port: a name ending in 1 takes the first entry, any
  // other the second. The name must not be empty, or there is no last character to look at.
  return settings.lpt[variable[std::strlen(variable) - 1] == '1' ? 0 : 1];
}
