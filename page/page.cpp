/*
 * Turns a printer's byte stream into text placed on sheets, and works on the result. The
 * interpreter walks the bytes once, moving a simulated print head and gathering characters into
 * runs; a form feed or a full page moves the gathered sheet to the list that escp_sheets returns.
 * From such sheets ink_box and sheet_lines derive extents and plain text, both through runs_box.
 * Sticker pages are built apart from this, from typeset cards, and blank_text edits the raw bytes,
 * so it must run before they are interpreted.
 */
#include "page/page.h"

#include <climits>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/cp437.h"

namespace page {

namespace {

// Half away from zero, as lround, without the maths library (which the
// full-screen program has no other use for).
long nearest(double x) {
  // Out of range (or no number) as lround gives it on this machine.
  if (!(x > -9e18 && x < 9e18)) return LONG_MIN;
  // The cast cuts towards zero, so half is added away from it first: 2.5 gives 3, -2.5 gives -3.
  return static_cast<long>(x < 0 ? x - 0.5 : x + 0.5);
}

}  // namespace

namespace {

constexpr double page_default = 11 * points_per_inch;

struct head {
  double pitch = pica_pitch;
  bool condensed = false;
  bool double_strike = false, emphasized = false;
  double margin_left = 0;  // points from the sheet's edge
  double margin_right = 80 * pica_pitch;
  double line_spacing = points_per_inch / 6;
  double page_length = page_default;
  double x = 0, y = 0;
  bool any_on_sheet = false;

  void set_condensed(bool on) {
    condensed = on;
    pitch = on ? condensed_pitch : pica_pitch;
  }
  // Puts the position back to 0, 0 as well; runs already gathered stay on the current sheet.
  void reset() { *this = head{}; }
};

class interpreter {
 public:
  std::vector<printed_sheet> sheets;

  void run(std::string_view b) {
    size_t i = 0;
    // Reads k bytes past the ESC at i, giving 0 beyond the end. A code cut short by the end of the
    // stream may carry i past b.size(), which just ends the loop.
    auto param = [&](size_t k) -> int {
      return i + k < b.size() ? static_cast<unsigned char>(b[i + k]) : 0;
    };
    while (i < b.size()) {
      auto c = static_cast<unsigned char>(b[i]);
      if (c == 0x1B) {
        i += escape(param);
        continue;
      }
      ++i;
      switch (c) {
        case '\r': h_.x = h_.margin_left; break;
        case '\n': line_feed(); break;
        case 0x0C: form_feed(); break;
        case 0x0F: h_.set_condensed(true); break;
        case 0x12: h_.set_condensed(false); break;
        case 0x08: h_.x = std::max(h_.margin_left, h_.x - h_.pitch); break;
        // To the next multiple of eight columns from the left margin: from column 3 to 8, from 8
        // to 16. The 1e-6 keeps a column that sums to just under a whole number from counting as
        // the one before.
        case 0x09: {
          double col = std::floor((h_.x - h_.margin_left) / h_.pitch + 1e-6);
          h_.x = h_.margin_left + (std::floor(col / 8) + 1) * 8 * h_.pitch;
          break;
        }
        default:
          if (c >= 0x20) put(c);
      }
    }
    // A stream that ends without a form feed still yields its last sheet; one that ends with it
    // gets no empty sheet added.
    if (!current_.runs.empty()) end_sheet();
  }

 private:
  head h_;
  printed_sheet current_;
  bool run_open_ = false;

  // Returns the length of the whole code, ESC included, by which run moves on; too short a length
  // would print parameters as text.
  template <class Param>
  size_t escape(Param param) {
    run_open_ = false;
    int code = param(1);
    switch (code) {
      case '@': h_.reset(); return 2;
      case 'l':
        // Margins become points at the pitch now set: 10 columns in pica are 72 points, and stay
        // so when the pitch changes later.
        h_.margin_left = param(2) * h_.pitch;
        h_.x = std::max(h_.x, h_.margin_left);
        return 3;
      case 'Q': h_.margin_right = param(2) * h_.pitch; return 3;
      case 0x0F: h_.set_condensed(true); return 2;
      case 'G': h_.double_strike = true; return 2;
      case 'H': h_.double_strike = false; return 2;
      case 'E': h_.emphasized = true; return 2;
      case 'F': h_.emphasized = false; return 2;
      case '0': h_.line_spacing = points_per_inch / 8; return 2;
      case '1': h_.line_spacing = 7.0; return 2;
      case '2': h_.line_spacing = points_per_inch / 6; return 2;
      case '3': h_.line_spacing = param(2) * points_per_inch / 216; return 3;
      case 'A': h_.line_spacing = param(2) * points_per_inch / 72; return 3;
      case 'C':
        if (param(2) == 0) {
          h_.page_length = param(3) * points_per_inch;
          return 4;
        }
        // Lines count at the spacing now set: 66 at 12 points make 792, whatever spacing follows.
        h_.page_length = param(2) * h_.line_spacing;
        return 3;
      // Codes with one parameter byte the printout never needs.
      case '!':
      case '-':
      case 'J':
      case 'N':
      case 'R':
      case 't':
      case 'W':
      case 'x':
      case 'k':
      case 'a':
      case 'p':
      case 'w':
      case 'U':
      case 'S': return 3;
      default: return 2;
    }
  }

  void put(unsigned char c) {
    // The cell must fit whole: at the default margin of 576 points the 80th pica character ends
    // just on it, and the 81st wraps. line_feed leaves x alone, so it is set here.
    if (h_.x + h_.pitch > h_.margin_right + 1e-6) {
      line_feed();
      h_.x = h_.margin_left;
    }
    if (c == ' ') {
      run_open_ = false;
    } else {
      bool bold = h_.double_strike || h_.emphasized;
      if (!run_open_) {
        printed_run r;
        r.x = h_.x;
        r.top = h_.y;
        r.advance = h_.pitch;
        r.line_height = h_.line_spacing;
        r.bold = bold;
        current_.runs.push_back(r);
        run_open_ = true;
      }
      current_.runs.back().text += pc::cp437_to_unicode(c);
      h_.any_on_sheet = true;
    }
    h_.x += h_.pitch;
  }

  void line_feed() {
    run_open_ = false;
    h_.y += h_.line_spacing;
    // At 12 points a line, the 66th feed reaches 792 and starts a new sheet; the 1e-6 absorbs
    // rounding in the summed spacings.
    if (h_.y + 1e-6 >= h_.page_length) form_feed();
  }

  // Ends the sheet even when nothing is on it, so blank sheets keep their place in the list.
  // Pitch, margins and spacing carry over.
  void form_feed() {
    end_sheet();
    h_.y = 0;
    h_.x = h_.margin_left;
  }

  void end_sheet() {
    run_open_ = false;
    sheets.push_back(std::move(current_));
    current_ = {};
    h_.any_on_sheet = false;
  }
};

}  // namespace

std::vector<printed_sheet> escp_sheets(std::string_view bytes) {
  interpreter in;
  in.run(bytes);
  // A member is not moved on return by itself; without the move the sheets would be copied.
  return std::move(in.sheets);
}

namespace {

// Leaves out untouched when there are no runs. The width counts one cell for each char32_t of
// text.
bool runs_box(const printed_sheet& sheet, box& out) {
  if (sheet.runs.empty()) return false;
  box b{1e9, 1e9, -1e9, -1e9};
  for (const printed_run& r : sheet.runs) {
    b.left = std::min(b.left, r.x);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.x + r.advance * static_cast<double>(r.text.size()));
    b.bottom = std::max(b.bottom, r.top + r.line_height);
  }
  out = b;
  return true;
}

}  // namespace

bool ink_box(const printed_sheet& sheet, box& out) {
  if (!sheet.card) return runs_box(sheet, out);
  // The card stands where the printer would have put the block's corner.
  box b{};
  if (!runs_box(sheet, b)) b = {least_card_margin, least_card_margin, 0, 0};
  out = {b.left, b.top, b.left + card_width, b.top + card_height(sheet.card->look)};
  return true;
}

std::vector<printed_sheet> sticker_pages(const std::vector<std::shared_ptr<const typeset_card>>& cards,
                                         const sticker_sheet& sheet, int start) {
  std::vector<printed_sheet> pages;
  int places = std::max(1, sheet.columns * sheet.rows);
  int at = std::clamp(start, 1, places) - 1;
  auto put = [&](std::shared_ptr<const typeset_card> card) {
    // The second test opens the first page when start is not 1.
    if (at == 0 || pages.empty()) {
      pages.emplace_back();
      pages.back().sticker_marks = sheet.marks;
    }
    // Places fill row by row: with 2 columns, start 4 makes at 3, which is column 1 of row 1.
    int column = at % sheet.columns, row = at / sheet.columns;
    pages.back().stickers.push_back(
        {std::move(card), sheet.left + column * sheet.pitch_x, sheet.top + row * sheet.pitch_y});
    at = (at + 1) % places;
  };
  for (const std::shared_ptr<const typeset_card>& card : cards) {
    if (!card) continue;
    if (card->look.style == card_style::shell) {
      for (int side = 0; side < 2; ++side) {
        // The caller's card is shared and const, so each side is set on a copy.
        auto one = std::make_shared<typeset_card>(*card);
        one->look.side = side;
        one->look.label_width = sheet.label_width;
        one->look.label_height = sheet.label_height;
        put(one);
      }
    } else {
      put(card);
    }
  }
  return pages;
}

std::vector<std::string> sheet_lines(const printed_sheet& sheet) {
  box b{};
  if (!runs_box(sheet, b)) return {};
  std::map<long, std::u32string> lines;
  long last = 0;
  for (const printed_run& r : sheet.runs) {
    long row = nearest(r.top / r.line_height);
    last = std::max(last, row);
    std::u32string& line = lines[row];
    // With the leftmost run at 7.2 and cells of 7.2, a run at 36 starts in column 4.
    auto col = static_cast<size_t>(nearest((r.x - b.left) / r.advance));
    if (line.size() < col + r.text.size()) line.resize(col + r.text.size(), U' ');
    std::copy(r.text.begin(), r.text.end(), line.begin() + static_cast<long>(col));
  }
  std::vector<std::string> out;
  for (long row = 0; row <= last; ++row) {
    std::string s;
    auto it = lines.find(row);
    if (it != lines.end())
      for (char32_t c : it->second) pc::append_utf8(s, c);
    out.push_back(s);
  }
  return out;
}

void blank_text(std::string& bytes, const std::string& blanked) {
  // An empty string is found at every position and would never move at forward.
  if (blanked.empty()) return;
  for (size_t at = 0; (at = bytes.find(blanked, at)) != std::string::npos; at += blanked.size())
    bytes.replace(at, blanked.size(), std::string(blanked.size(), ' '));
}

}  // namespace page
