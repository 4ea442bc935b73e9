#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "page/card_draw.h"
#include "page/engine.h"
#include "platform/cp437.h"

namespace page {

namespace {

constexpr const char* creator = "zentrov 1.00";

// The libraries' objects, each freed by its own function when its owner
// goes.
template <class T, auto free_it>
struct freed_by {
  void operator()(T* p) const {
    if (p) free_it(p);
  }
};
using context_ptr = std::unique_ptr<cairo_t, freed_by<cairo_t, cairo_destroy>>;
using surface_ptr = std::unique_ptr<cairo_surface_t, freed_by<cairo_surface_t, cairo_surface_destroy>>;
using scaled_font_ptr =
    std::unique_ptr<cairo_scaled_font_t, freed_by<cairo_scaled_font_t, cairo_scaled_font_destroy>>;
using font_options_ptr = std::unique_ptr<cairo_font_options_t,
                                         freed_by<cairo_font_options_t, cairo_font_options_destroy>>;
using pattern_ptr = std::unique_ptr<FcPattern, freed_by<FcPattern, FcPatternDestroy>>;
constexpr double mark_gap = 4.5, mark_length = 13.5, mark_width = 0.25, rule_width = 0.5;
// Fold marks: 0.1 in off the frame, 0.15 in long (together mark_reach).
constexpr double fold_gap = 7.2, fold_length = 10.8;

pattern_ptr match_font(bool bold) {
  pattern_ptr want(FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono")));
  if (!want) return nullptr;
  FcPatternAddInteger(want.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(want.get(), FC_SPACING, FC_MONO);
  FcConfigSubstitute(nullptr, want.get(), FcMatchPattern);
  FcDefaultSubstitute(want.get());
  FcResult result;
  pattern_ptr got(FcFontMatch(nullptr, want.get(), &result));
  int spacing = 0;
  if (got && (FcPatternGetInteger(got.get(), FC_SPACING, 0, &spacing) != FcResultMatch ||
              spacing != FC_MONO))
    return nullptr;
  return got;
}

// The two faces, made once found: fontconfig's answer does not change
// while the program runs. A lookup that finds nothing is tried again with
// fontconfig's configuration read anew, once a render: a font cache that
// another process was writing at that moment is no reason to print
// nothing for the rest of the program's life. Renders in threads of their
// own find them once: the first waits for the lookup, the rest take what
// it found.
cairo_font_face_t* face(bool bold) {
  static std::atomic<cairo_font_face_t*> faces[2] = {nullptr, nullptr};
  if (cairo_font_face_t* f = faces[bold].load(std::memory_order_acquire)) return f;
  std::lock_guard<std::mutex> hold(font_lookup_lock());
  if (cairo_font_face_t* f = faces[bold].load(std::memory_order_relaxed)) return f;
  pattern_ptr p = match_font(bold);
  if (!p && FcInitReinitialize()) p = match_font(bold);
  if (!p) return nullptr;
  cairo_font_face_t* f = cairo_ft_font_face_create_for_pattern(p.get());
  faces[bold].store(f, std::memory_order_release);
  return f;
}

// A PNG with its resolution stored (a pHYs chunk after the header), so
// that a viewer or a print dialog shows and prints it at its true size.
void store_resolution(std::string& png, double dpi) {
  constexpr size_t after_header = 8 + 4 + 4 + 13 + 4;  // the signature, then IHDR
  if (png.size() < after_header || png.compare(12, 4, "IHDR") != 0) return;
  auto pixels_a_metre = static_cast<uint32_t>(std::lround(dpi / 0.0254));
  std::string chunk = "pHYs";
  for (int k = 0; k < 2; ++k)
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(pixels_a_metre >> shift & 0xff);
  chunk += '\x01';  // the unit: the metre
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  std::string whole = std::string("\0\0\0\x09", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) whole += static_cast<char>(crc >> shift & 0xff);
  png.insert(after_header, whole);
}

// The PDF's bytes to a descriptor as cairo makes them (the closure is the
// descriptor, and a failed write stops the surface).
cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(closure));
  size_t at = 0;
  while (at < length) {
    ssize_t n = ::write(fd, data + at, length - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
    at += static_cast<size_t>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The face scaled to the printer's pitch, and each character's glyph, made
// once per render: a page of a label has a few hundred runs of the same
// few dozen characters.
class typesetter {
 public:
  typesetter() = default;
  typesetter(const typesetter&) = delete;
  typesetter& operator=(const typesetter&) = delete;

  // One call for a whole line: blanks get no glyph (a reader sees the gap
  // as a blank), every other character its cell of the printer's grid,
  // whatever the font's own metrics say.
  void draw(cairo_t* cr, const printed_run& r) {
    if (!face(false)) return;  // no font: the render says so at its end
    font& f = font_for(r);
    glyphs_.clear();
    for (size_t k = 0; k < r.text.size(); ++k)
      if (r.text[k] != U' ')
        glyphs_.push_back(
            {glyph(f, r.text[k]), r.x + static_cast<double>(k) * r.advance, r.top + f.baseline});
    cairo_set_scaled_font(cr, f.font.get());
    cairo_show_glyphs(cr, glyphs_.data(), static_cast<int>(glyphs_.size()));
  }

 private:
  struct font {
    bool bold;
    double advance, line_height;
    scaled_font_ptr font;
    double baseline;  // from the top of the line
    std::unordered_map<char32_t, unsigned long> glyphs;
  };

  font& font_for(const printed_run& r) {
    for (font& f : fonts_)
      if (f.bold == r.bold && f.advance == r.advance && f.line_height == r.line_height) return f;
    cairo_font_face_t* ff = face(r.bold);
    if (!ff) ff = face(false);
    cairo_matrix_t size, ctm;
    cairo_matrix_init_scale(&size, 10, 10);
    cairo_matrix_init_identity(&ctm);
    font_options_ptr options(cairo_font_options_create());
    // Outlines as they are: hinting would move glyphs off the grid.
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_text_extents_t zero;
    {
      scaled_font_ptr probe(cairo_scaled_font_create(ff, &size, &ctm, options.get()));
      cairo_scaled_font_text_extents(probe.get(), "0", &zero);
    }
    // Scale the face so that one character advances exactly one cell.
    double em = zero.x_advance > 0 ? 10 * r.advance / zero.x_advance : 10;
    cairo_matrix_init_scale(&size, em, em);
    scaled_font_ptr sf(cairo_scaled_font_create(ff, &size, &ctm, options.get()));
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(sf.get(), &fe);
    double baseline = (r.line_height - (fe.ascent + fe.descent)) / 2 + fe.ascent;
    fonts_.push_back({r.bold, r.advance, r.line_height, std::move(sf), baseline, {}});
    return fonts_.back();
  }

  static unsigned long glyph(font& f, char32_t c) {
    auto known = f.glyphs.find(c);
    if (known != f.glyphs.end()) return known->second;
    std::string utf8;
    pc::append_utf8(utf8, c);
    cairo_glyph_t* glyphs = nullptr;
    int n = 0;
    unsigned long index = 0;
    if (cairo_scaled_font_text_to_glyphs(f.font.get(), 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &n, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS &&
        n > 0)
      index = glyphs[0].index;
    cairo_glyph_free(glyphs);
    f.glyphs.emplace(c, index);
    return index;
  }

  std::vector<font> fonts_;
  std::vector<cairo_glyph_t> glyphs_;
};

// Adds to the path crop marks pointing outwards from b, clear of it, on the
// lines xs (left, right) and ys (top, bottom).
void add_crop_marks(cairo_t* cr, const box& b, const double xs[2], const double ys[2]) {
  constexpr double gap = mark_gap, length = mark_length;
  // Thin filled rectangles rather than strokes: the same marks, far cheaper
  // for the PDF surface.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double x = xs[i], y = ys[j];
      double edge_x = i == 0 ? b.left - gap - length : b.right + gap;
      double edge_y = j == 0 ? b.top - gap - length : b.bottom + gap;
      cairo_rectangle(cr, edge_x, y - mark_width / 2, length, mark_width);
      cairo_rectangle(cr, x - mark_width / 2, edge_y, mark_width, length);
    }
}

// Adds to the path crop marks at the centres of the outermost character cells (where the
// ruled border is printed), pointing outwards, clear of the block.
void draw_crop_marks(cairo_t* cr, const printed_sheet& sheet) {
  box b{};
  if (!ink_box(sheet, b) || sheet.runs.empty()) return;
  double half_x = sheet.runs.front().advance / 2, half_y = sheet.runs.front().line_height / 2;
  double xs[2] = {b.left + half_x, b.right - half_x};
  double ys[2] = {b.top + half_y, b.bottom - half_y};
  add_crop_marks(cr, b, xs, ys);
}

// A word that is part of the ruled frame: "|", or "+" and "-" only, three
// or more ("+----+", "-------").
bool is_rule(std::u32string_view word) {
  if (word == U"|") return true;
  if (word.size() < 3) return false;
  for (char32_t c : word)
    if (c != U'-' && c != U'+') return false;
  return true;
}

// Adds to the path the ruled frame as continuous thin lines on the grid: a horizontal rule
// from the centre of its first cell to the centre of its last, "|" the
// height of its line, "+" reaching up or down to the rule above or below.
// The rule characters are blanked in the lines, which are then set as text.
// The frame's left and right rules and the heights of the rules between
// its panels, as draw_rules found them.
struct frame_rules {
  double left = 0, right = 0;
  std::vector<double> panels;
};

void draw_rules(cairo_t* cr, std::vector<printed_run>& lines, frame_rules& frame) {
  struct cell {
    long row, col;
    bool operator<(const cell& o) const { return row != o.row ? row < o.row : col < o.col; }
  };
  std::set<cell> vertical;  // cells holding "|" or "+" of a rule
  std::vector<std::pair<printed_run*, std::pair<size_t, size_t>>> words;
  for (printed_run& line : lines) {
    for (size_t a = 0; a < line.text.size();) {
      if (line.text[a] == U' ') {
        ++a;
        continue;
      }
      size_t e = line.text.find(U' ', a);
      if (e == std::u32string::npos) e = line.text.size();
      if (is_rule(std::u32string_view(line.text).substr(a, e - a))) {
        words.push_back({&line, {a, e}});
        long row = std::lround(line.top / line.line_height);
        for (size_t k = a; k < e; ++k)
          if (line.text[k] != U'-')
            vertical.insert({row, std::lround(line.x / line.advance) + static_cast<long>(k)});
      }
      a = e;
    }
  }
  // Vertical pieces by column, joined where they meet: a side of the frame
  // is one line, not fifty.
  std::map<double, std::vector<std::pair<double, double>>> columns;
  for (const auto& [line, span] : words) {
    const printed_run& r = *line;
    long row = std::lround(r.top / r.line_height);
    double mid_y = r.top + r.line_height / 2;
    auto centre = [&](size_t k) { return r.x + (static_cast<double>(k) + 0.5) * r.advance; };
    if (span.second - span.first > 1)
      cairo_rectangle(cr, centre(span.first), mid_y - rule_width / 2,
                      centre(span.second - 1) - centre(span.first), rule_width);
    for (size_t k = span.first; k < span.second; ++k) {
      char32_t c = r.text[k];
      if (c == U'-') continue;
      long col = std::lround(r.x / r.advance) + static_cast<long>(k);
      bool up = c == U'|' || vertical.count({row - 1, col});
      bool down = c == U'|' || vertical.count({row + 1, col});
      double from = up ? r.top : mid_y, to = down ? r.top + r.line_height : mid_y;
      if (to > from) columns[centre(k)].push_back({from, to});
    }
  }
  for (auto& [x, pieces] : columns) {
    std::sort(pieces.begin(), pieces.end());
    for (size_t i = 0; i < pieces.size();) {
      double from = pieces[i].first, to = pieces[i].second;
      for (++i; i < pieces.size() && pieces[i].first <= to + 1e-6; ++i)
        to = std::max(to, pieces[i].second);
      cairo_rectangle(cr, x - rule_width / 2, from, rule_width, to - from);
    }
  }
  // The rules that run the frame's whole width: the first and the last are
  // its top and bottom, those between part its panels.
  double left = 1e9, right = -1e9;
  for (const auto& [line, span] : words) {
    if (span.second - span.first < 3) continue;
    left = std::min(left, line->x + (static_cast<double>(span.first) + 0.5) * line->advance);
    right = std::max(right, line->x + (static_cast<double>(span.second) - 0.5) * line->advance);
  }
  std::vector<double> full;
  for (const auto& [line, span] : words) {
    if (span.second - span.first < 3) continue;
    double a = line->x + (static_cast<double>(span.first) + 0.5) * line->advance;
    double b = line->x + (static_cast<double>(span.second) - 0.5) * line->advance;
    if (std::abs(a - left) < 1e-3 && std::abs(b - right) < 1e-3)
      full.push_back(line->top + line->line_height / 2);
  }
  std::sort(full.begin(), full.end());
  frame.left = left;
  frame.right = right;
  if (full.size() > 2) frame.panels.assign(full.begin() + 1, full.end() - 1);
  for (const auto& [line, span] : words)
    for (size_t k = span.first; k < span.second; ++k) line->text[k] = U' ';
}

// Adds to the path short marks in the margin, left and right of the frame,
// level with the rules between its panels: where the card folds.
void draw_fold_marks(cairo_t* cr, const frame_rules& frame) {
  for (double y : frame.panels) {
    cairo_rectangle(cr, frame.left - fold_gap - fold_length, y - mark_width / 2, fold_length,
                    mark_width);
    cairo_rectangle(cr, frame.right + fold_gap, y - mark_width / 2, fold_length, mark_width);
  }
}

// Rulers from the frame's top left corner, outside the block so that no
// mark or number ever stands on the label's text: inches along the top
// (eighths, halves, inches numbered above the ticks), millimetres down the
// left side (every millimetre, fives, tens numbered left of the ticks);
// then the line that says the paper and the offset below the block. The
// user measures them on the printed sheet.
void draw_test_page(cairo_t* cr, const frame_rules& frame, const box& block,
                    const render_settings& s) {
  cairo_font_face_t* f = face(false);
  if (!f || frame.right <= frame.left) return;
  double x0 = frame.left, y0 = block.top + 4.5;  // the frame's corner: the middle of its first line
  cairo_set_font_face(cr, f);
  cairo_set_font_size(cr, 7);
  for (int k = 1; k <= 32; ++k) {
    double x = x0 + k * 9.0;  // an eighth of an inch
    if (x > frame.right) break;
    double len = k % 8 == 0 ? 12 : k % 4 == 0 ? 8 : 4;
    cairo_rectangle(cr, x - mark_width / 2, y0 - len, mark_width, len);
    if (k % 8 == 0) {
      cairo_move_to(cr, x + 1.5, y0 - 6);
      cairo_show_text(cr, std::to_string(k / 8).c_str());
    }
  }
  for (int k = 1; k <= 170; ++k) {
    double y = y0 + k * 72 / 25.4;
    if (y > block.bottom - 4.5) break;
    double len = k % 10 == 0 ? 12 : k % 5 == 0 ? 8 : 4;
    cairo_rectangle(cr, x0 - len, y - mark_width / 2, len, mark_width);
    if (k % 10 == 0) {
      std::string n = std::to_string(k);
      cairo_text_extents_t e{};
      cairo_text_extents(cr, n.c_str(), &e);
      cairo_move_to(cr, x0 - 13.5 - e.x_advance, y + 2.5);
      cairo_show_text(cr, n.c_str());
    }
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "zentrov test page: paper %s (%.2f x %.2f in), offset %.1f, %.1f mm",
                s.paper.name.c_str(), s.paper.width / 72, s.paper.height / 72,
                s.offset_x * 25.4 / 72, s.offset_y * 25.4 / 72);
  cairo_move_to(cr, x0, block.bottom + 30);
  cairo_show_text(cr, line);
  cairo_fill(cr);
}

// A typeset card where the block would stand, with its crop marks at its
// corners and fold marks at its panels' edges.
void draw_card_sheet(cairo_t* cr, const printed_sheet& sheet, const render_settings& s,
                     pc::first_failure& problem, unsigned panels = ~0u) {
  box card{};
  ink_box(sheet, card);
  problem.keep(draw_card(cr, *sheet.card, card.left, card.top, panels));
  cairo_set_source_rgb(cr, 0, 0, 0);
  frame_rules frame;
  frame.left = card.left;
  frame.right = card.right;
  for (double y : card_folds(*sheet.card)) frame.panels.push_back(card.top + y);
  if (s.marks) {
    // At the card's own edges: it is cut there. Marks start clear of the
    // bleed, where there is one.
    double xs[2] = {card.left, card.right}, ys[2] = {card.top, card.bottom};
    box clear = card;
    if (sheet.card->look.bleed) {
      clear = {card.left - bleed_reach, card.top - bleed_reach, card.right + bleed_reach,
               card.bottom + bleed_reach};
      frame.left -= bleed_reach;
      frame.right += bleed_reach;
    }
    add_crop_marks(cr, clear, xs, ys);
    draw_fold_marks(cr, frame);
  }
  cairo_fill(cr);
  if (s.test_page) {
    box block = card;
    block.top -= 4.5;  // the rulers start at the card's own corner
    draw_test_page(cr, frame, block, s);
  }
}

void draw_sheet(cairo_t* cr, typesetter& type, const printed_sheet& sheet, const render_settings& s,
                double dx, double dy, pc::first_failure& problem, unsigned panels = ~0u) {
  cairo_save(cr);
  cairo_translate(cr, dx + s.offset_x, dy + s.offset_y);
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (!sheet.lines.empty()) {
    problem.keep(draw_text_lines(cr, sheet.lines));
    cairo_restore(cr);
    return;
  }
  if (!sheet.stickers.empty()) {
    for (const printed_sheet::sticker& st : sheet.stickers) {
      problem.keep(draw_card(cr, *st.card, st.left, st.top));
      if (!sheet.sticker_marks) continue;
      pc::result<card_layout> l = engine::lay_out_card(*st.card);
      if (!l || l->panels.empty()) continue;
      box b{st.left, st.top, st.left + l->width, st.top + l->panels.back().bottom};
      double xs[2] = {b.left, b.right}, ys[2] = {b.top, b.bottom};
      cairo_set_source_rgb(cr, 0, 0, 0);
      add_crop_marks(cr, b, xs, ys);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    return;
  }
  if (sheet.card) {
    draw_card_sheet(cr, sheet, s, problem, panels);
    cairo_restore(cr);
    return;
  }
  // The runs of a line as one line of text, blanks between: far fewer
  // drawing calls.
  std::vector<printed_run> lines;
  printed_run line;
  bool open = false;
  for (const printed_run& r : sheet.runs) {
    if (open && r.top == line.top && r.bold == line.bold && r.advance == line.advance &&
        r.x >= line.x + static_cast<double>(line.text.size()) * line.advance - 1e-6) {
      double blanks = (r.x - line.x) / line.advance - static_cast<double>(line.text.size());
      line.text.append(static_cast<size_t>(std::lround(blanks)), U' ');
      line.text += r.text;
      continue;
    }
    if (open) lines.push_back(line);
    line = r;
    open = true;
  }
  if (open) lines.push_back(line);
  // Rules and marks are one path, filled once.
  frame_rules frame;
  draw_rules(cr, lines, frame);
  if (s.marks) {
    draw_crop_marks(cr, sheet);
    draw_fold_marks(cr, frame);
  }
  cairo_fill(cr);
  box block{};
  if (s.test_page && ink_box(sheet, block)) draw_test_page(cr, frame, block, s);
  for (const printed_run& l : lines) type.draw(cr, l);
  cairo_restore(cr);
}

// A registration mark: a cross in a circle, centred at (x, y), for a
// person to see how far the back of the sheet lands from its front.
void add_registration_mark(cairo_t* cr, double x, double y) {
  constexpr double r = 9, w = mark_width;
  cairo_rectangle(cr, x - 1.5 * r, y - w / 2, 3 * r, w);
  cairo_rectangle(cr, x - w / 2, y - 1.5 * r, w, 3 * r);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, x, y, r - w, 2 * M_PI, 0);
}

// A card on both sides of its sheet: this page its outside, a page of its
// own its inside panels, each where it lands behind its own place when the
// sheet is turned over (its long edge: left and right change places; its
// short edge: top and bottom), moved by the back's own offset. A test page
// has a registration mark in the same place of the paper on both sides.
void draw_both_sides(cairo_t* cr, typesetter& type, const printed_sheet& sheet,
                     const render_settings& s, const box& b, const paper_place& at,
                     pc::first_failure& problem) {
  draw_sheet(cr, type, sheet, s, at.dx, at.dy, problem, outside_panels);
  double mark_x = s.paper.width / 2, mark_y = least_margin + 18;
  if (s.test_page) {
    add_registration_mark(cr, mark_x, mark_y);
    cairo_fill(cr);
  }
  cairo_show_page(cr);
  render_settings back = s;
  back.offset_x = s.back_offset_x;
  back.offset_y = s.back_offset_y;
  back.marks = false;
  back.test_page = false;
  // Where the card's corner is on the front, on the paper.
  double x = b.left + at.dx + s.offset_x, y = b.top + at.dy + s.offset_y;
  double w = b.right - b.left;
  std::vector<double> heights = panel_heights(sheet.card->look);
  if (s.duplex == render_settings::sides::long_edge) {
    draw_sheet(cr, type, sheet, back, s.paper.width - x - w - b.left, y - b.top, problem,
               inside_panels);
  } else {
    // Each panel at the height that is behind its own, read the same way
    // up.
    double top = 0;
    for (size_t k = 0; k < heights.size(); ++k) {
      double bottom = top + heights[k];
      if (k >= 3)
        draw_sheet(cr, type, sheet, back, x - b.left, s.paper.height - y - bottom - top - b.top,
                   problem, 1u << k);
      top = bottom;
    }
  }
  if (s.test_page) {
    cairo_save(cr);
    cairo_translate(cr, s.back_offset_x, s.back_offset_y);
    double mx = s.duplex == render_settings::sides::long_edge ? s.paper.width - mark_x : mark_x;
    double my = s.duplex == render_settings::sides::long_edge ? mark_y : s.paper.height - mark_y;
    add_registration_mark(cr, mx, my);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

// A sheet alone on its paper, where place_on_paper puts it: moved in from
// an edge, or turned a quarter on the paper's middle; problem says why
// when it fits the paper neither way.
void draw_placed(cairo_t* cr, typesetter& type, const printed_sheet& sheet, const render_settings& s,
                 pc::first_failure& problem) {
  // A sheet of stickers is where its sheet puts them; a page of text too.
  if (!sheet.stickers.empty() || !sheet.lines.empty()) {
    draw_sheet(cr, type, sheet, s, 0, 0, problem);
    return;
  }
  box b{};
  if (!ink_box(sheet, b)) {
    draw_sheet(cr, type, sheet, s, 0, 0, problem);
    return;
  }
  double bleed = sheet.card && sheet.card->look.bleed ? bleed_reach : 0;
  pc::result<paper_place> at = place_on_paper({b.left, b.top, b.right, b.bottom},
                                              (s.marks ? mark_reach : 0) + bleed, s.paper,
                                              sheet.card ? "card" : "printout");
  if (!at) {
    problem.keep(at);
    return;
  }
  if (s.duplex != render_settings::sides::one && sheet.card && !at->turned) {
    draw_both_sides(cr, type, sheet, s, b, *at, problem);
    return;
  }
  if (!at->turned) {
    draw_sheet(cr, type, sheet, s, at->dx, at->dy, problem);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, s.paper.width / 2 + s.offset_x, s.paper.height / 2 + s.offset_y);
  cairo_rotate(cr, M_PI / 2);
  render_settings flat = s;
  flat.offset_x = flat.offset_y = 0;
  draw_sheet(cr, type, sheet, flat, -(b.left + b.right) / 2, -(b.top + b.bottom) / 2, problem);
  cairo_restore(cr);
}

pc::result<> end_surface(surface_ptr surface, context_ptr cr) {
  cairo_status_t st = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface.get());
  surface.reset();
  if (st != CAIRO_STATUS_SUCCESS) return pc::fail(cairo_status_to_string(st));
  return {};
}

const char* const no_font = "no monospace font (install fonts-dejavu-core)";

// A PDF made a sheet at a time.
class pdf_maker {
 public:
  explicit pdf_maker(const render_settings& settings);
  void add(printed_sheet sheet);
  pc::result<std::string> finish();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

struct pdf_maker::impl {
  render_settings settings;
  paper_size paper;
  std::string out;
  surface_ptr surface;
  context_ptr cr;
  typesetter type;
  std::vector<printed_sheet> pending;  // the left half of a page of two
  bool drawn = false;                  // a page with ink on it was made
  pc::first_failure problem;           // why a card could not be drawn

  void page() {
    if (pending.empty()) return;
    if (settings.per_page != 2) {
      draw_placed(cr.get(), type, pending[0], settings, problem);
    } else {
      // Two blocks side by side on the landscape sheet, centred, marks and
      // all at least least_margin from every edge and least_between apart;
      // the rest of the width shared evenly.
      double w = paper.height, h = paper.width;
      box boxes[2]{};
      bool ink[2] = {false, false};
      double width = block_width, height = block_height;
      for (size_t k = 0; k < pending.size(); ++k)
        if ((ink[k] = ink_box(pending[k], boxes[k]))) {
          width = std::max(width, boxes[k].right - boxes[k].left);
          height = std::max(height, boxes[k].bottom - boxes[k].top);
        }
      double reach = width + 2 * mark_reach, leftover = w - 2 * reach;
      double between = std::max(least_between, leftover / 3);
      double margin = (leftover - between) / 2;
      double top = (h - height) / 2;
      for (size_t k = 0; k < pending.size(); ++k)
        if (ink[k])
          draw_sheet(cr.get(), type, pending[k], settings,
                     margin + mark_reach + static_cast<double>(k) * (reach + between) -
                         boxes[k].left,
                     top - boxes[k].top, problem);
    }
    cairo_show_page(cr.get());
    drawn = true;
    pending.clear();
  }
};

pdf_maker::pdf_maker(const render_settings& s) : impl_(std::make_unique<impl>()) {
  impl_->settings = s;
  impl_->paper = s.paper;
  // Two to a sheet: the sheet turned to landscape.
  bool landscape = s.per_page == 2;
  cairo_surface_t* surface =
      s.out_fd >= 0
          ? cairo_pdf_surface_create_for_stream(write_to, reinterpret_cast<void*>(static_cast<intptr_t>(s.out_fd)),
                                                landscape ? s.paper.height : s.paper.width,
                                                landscape ? s.paper.width : s.paper.height)
          : cairo_pdf_surface_create_for_stream(
      append, &impl_->out, landscape ? s.paper.height : s.paper.width,
      landscape ? s.paper.width : s.paper.height);
  impl_->surface.reset(surface);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, s.title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator);
  // A date that is no date leaves the time stamp out: one label, one PDF.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
  impl_->cr.reset(cairo_create(surface));
}

void pdf_maker::add(printed_sheet sheet) {
  // A half-used sheet: its first place stays empty.
  if (impl_->settings.per_page == 2 && impl_->settings.start == 2 && !impl_->drawn &&
      impl_->pending.empty())
    impl_->pending.emplace_back();
  impl_->pending.push_back(std::move(sheet));
  if (impl_->settings.per_page != 2 || impl_->pending.size() == 2) impl_->page();
}

pc::result<std::string> pdf_maker::finish() {
  if (!face(false)) return pc::fail(no_font);
  if (impl_->settings.per_page == 2)
    if (pc::result<> fits = two_up_check(impl_->paper); !fits) return fits.error();
  impl_->page();
  pc::result<> ended = end_surface(std::move(impl_->surface), std::move(impl_->cr));
  if (!ended) return ended.error();
  if (!impl_->problem.ok()) return impl_->problem.failed();
  return std::move(impl_->out);
}

}  // namespace

std::mutex& font_lookup_lock() {
  static std::mutex lock;
  return lock;
}

void* engine::pdf_open(const render_settings& s) { return new pdf_maker(s); }

void engine::warm_up() {
  face(false);
  face(true);
}

void engine::pdf_add(void* doc, printed_sheet&& sheet) {
  static_cast<pdf_maker*>(doc)->add(std::move(sheet));
}
pc::result<std::string> engine::pdf_finish(void* doc) {
  return static_cast<pdf_maker*>(doc)->finish();
}
void engine::pdf_close(void* doc) { delete static_cast<pdf_maker*>(doc); }

pc::result<std::string> engine::render(const std::vector<printed_sheet>& sheets,
                                       image_format format, const render_settings& s) {
  if (!face(false)) return pc::fail(no_font);
  const paper_size& paper = s.paper;
  typesetter type;
  if (format != image_format::pdf && sheets.size() != 1)
    return pc::fail("a picture holds one label");
  if (format == image_format::pdf) {
    pdf_maker doc(s);
    for (const printed_sheet& sheet : sheets) doc.add(sheet);
    return doc.finish();
  }
  std::string out;
  // The picture's size and where the sheet stands in it: the whole sheet,
  // or the card with its marks and an eighth of an inch around them.
  double width = paper.width, height = paper.height, dx = 0, dy = 0;
  box card{};
  bool card_only = s.card_only && ink_box(sheets[0], card);
  if (card_only) {
    double around = mark_reach + 9 + (sheets[0].card && sheets[0].card->look.bleed ? bleed_reach : 0);
    width = card.right - card.left + 2 * around;
    height = card.bottom - card.top + 2 * around;
    dx = around - card.left - s.offset_x;
    dy = around - card.top - s.offset_y;
  }
  if (format == image_format::svg) {
    surface_ptr surface(cairo_svg_surface_create_for_stream(append, &out, width, height));
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    context_ptr cr(cairo_create(surface.get()));
    pc::first_failure problem;
    if (card_only)
      draw_sheet(cr.get(), type, sheets[0], s, dx, dy, problem);
    else
      draw_placed(cr.get(), type, sheets[0], s, problem);
    cairo_show_page(cr.get());
    if (!problem.ok()) return problem.failed();
    pc::result<> ended = end_surface(std::move(surface), std::move(cr));
    if (!ended) return ended.error();
    return out;
  }
  double scale = std::clamp(s.dpi, 10.0, 1200.0) / points_per_inch;
  auto w = static_cast<int>(width * scale + 0.5), h = static_cast<int>(height * scale + 0.5);
  surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  context_ptr cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), scale, scale);
  pc::first_failure problem;
  if (card_only)
    draw_sheet(cr.get(), type, sheets[0], s, dx, dy, problem);
  else
    draw_placed(cr.get(), type, sheets[0], s, problem);
  if (!problem.ok()) return problem.failed();
  cairo_status_t st = cairo_status(cr.get());
  cr.reset();
  cairo_surface_flush(surface.get());
  if (st == CAIRO_STATUS_SUCCESS && format == image_format::pixels) {
    uint32_t size[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    out.assign(reinterpret_cast<const char*>(size), sizeof size);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < h; ++y)
      out.append(reinterpret_cast<const char*>(data) + static_cast<size_t>(y) * stride,
                 4 * static_cast<size_t>(w));
    return out;
  }
  if (st == CAIRO_STATUS_SUCCESS)
    st = cairo_surface_write_to_png_stream(surface.get(), append, &out);
  surface.reset();
  if (st != CAIRO_STATUS_SUCCESS) return pc::fail(cairo_status_to_string(st));
  store_resolution(out, std::clamp(s.dpi, 10.0, 1200.0));
  return out;
}

}  // namespace page
