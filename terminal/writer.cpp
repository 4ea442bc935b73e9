#include "terminal/writer.h"

#include <array>

#include "platform/cp437.h"

namespace pc {

namespace {

// Box drawing and shades outside a UTF-8 locale: the terminal's own line
// drawing set (the VT100 letters of acsc).
char acs_letter(uint8_t ch) {
  // Single, double and mixed line forms share one letter, so 0xB3 and 0xBA both give 'x'; 0 means
  // the set has no counterpart.
  switch (ch) {
    case 0xB3:
    case 0xBA: return 'x';
    case 0xC4:
    case 0xCD: return 'q';
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return 'l';
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7: return 'k';
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3: return 'm';
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD: return 'j';
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return 't';
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return 'u';
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return 'w';
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return 'v';
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8: return 'n';
    case 0xB0:
    case 0xB1: return 'a';
    case 0xB2:
    case 0xDB: return '0';
    case 0x18: return '-';
    case 0x19: return '.';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    default: return 0;
  }
}

char ascii_fallback(char letter) {
  switch (letter) {
    case 'x': return '|';
    case 'q': return '-';
    case 'a':
    case '0': return '#';
    case '-': return '^';
    case '.': return 'v';
    default: return '+';
  }
}

}  // namespace

// Pairs are the set's letter, then the byte this terminal wants for it. An odd last byte is
// ignored, and letters without a pair stay 0, which makes frame() use ASCII.
screen_writer::screen_writer(terminal_caps caps) : caps_(std::move(caps)) {
  for (size_t i = 0; i + 1 < caps_.acs_chars.size(); i += 2) {
    auto from = static_cast<unsigned char>(caps_.acs_chars[i]);
    if (from < 128) acs_map_[from] = caps_.acs_chars[i + 1];
  }
  invalidate();
}

// -1 equals no real position, attribute or cursor state, so the next frame sends each of them
// afresh.
void screen_writer::invalidate() {
  known_ = false;
  term_row_ = term_col_ = -1;
  term_attr_ = -1;
  acs_active_ = false;
  cursor_visible_ = -1;
  cursor_shape_ = -1;
}

std::string screen_writer::glyph(uint8_t ch) const {
  std::string out;
  if (caps_.utf8) {
    append_utf8(out, cp437_to_unicode(ch));
    return out;
  }
  if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
  return std::string(1, '?');
}

// Starts from reset because bold, blink and reverse are only ever added here. With 16 colours,
// 0x1E gives foreground 11 (6 becomes 3, plus 8) and background 4.
std::string screen_writer::attribute(uint8_t attr) const {
  std::string out = caps_.reset;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (caps_.colours == 0) {
    if (bg != 0) out += caps_.reverse;
    if (fg & 8) out += caps_.bold;
  } else {
    if (caps_.colours >= 16) {
      out += caps_.foreground(cga_to_ansi(fg & 7) + (fg & 8));
    } else {
      if (fg & 8) out += caps_.bold;
      out += caps_.foreground(cga_to_ansi(fg & 7));
    }
    out += caps_.background(cga_to_ansi(bg));
  }
  if (attr & 0x80) out += caps_.blink;
  return out;
}

std::string screen_writer::frame(const uint8_t* cells, int cursor_col, int cursor_row,
                                 uint16_t cursor_lines) {
  std::string out;
  // Reset comes before clear, as many terminals erase with the current background colour.
  if (!known_) {
    out += caps_.reset + caps_.clear;
    term_attr_ = -1;
    term_row_ = term_col_ = -1;
  }
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      int i = r * 80 + c;
      auto cell = static_cast<uint16_t>(cells[i * 2 + 1] << 8 | cells[i * 2]);
      // known_ is tested first: shown_ holds nothing meaningful until one frame has been drawn.
      if (known_ && shown_[i] == cell) continue;
      shown_[i] = cell;
      uint8_t ch = cells[i * 2], attr = cells[i * 2 + 1];
      if (term_row_ != r || term_col_ != c) {
        out += caps_.move(r, c);
        term_row_ = r;
        term_col_ = c;
      }
      if (term_attr_ != attr) {
        // Line drawing is left before the attribute changes, since a terminal's reset string may
        // also switch the character set and leave acs_active_ wrong.
        if (acs_active_) {
          out += caps_.acs_off;
          acs_active_ = false;
        }
        out += attribute(attr);
        term_attr_ = attr;
      }
      char letter = caps_.utf8 ? 0 : acs_letter(ch);
      if (letter) {
        char mapped = acs_map_[static_cast<unsigned char>(letter)];
        if (mapped && !caps_.acs_on.empty()) {
          if (!acs_active_) out += caps_.acs_on;
          acs_active_ = true;
          out += mapped;
        } else {
          if (acs_active_) out += caps_.acs_off;
          acs_active_ = false;
          out += ascii_fallback(letter);
        }
      } else {
        if (acs_active_) {
          out += caps_.acs_off;
          acs_active_ = false;
        }
        out += glyph(ch);
      }
      // The last column leaves the terminal's cursor in a pending wrap.
      if (++term_col_ >= 80) term_row_ = term_col_ = -1;
    }
  }
  known_ = true;
  // Each frame ends in the normal character set.
  if (acs_active_) {
    out += caps_.acs_off;
    acs_active_ = false;
  }
  bool visible = cursor_row >= 0 && cursor_row < 25 && cursor_col >= 0 && cursor_col < 80;
  if (visible) {
    if (term_row_ != cursor_row || term_col_ != cursor_col) {
      out += caps_.move(cursor_row, cursor_col);
      term_row_ = cursor_row;
      term_col_ = cursor_col;
    }
    // Scan lines starting near the top make a block; otherwise an underline.
    int shape = (cursor_lines >> 8) < 4 ? 2 : 4;
    // A start line of 6 (0x0607) gives the underline, 0 (0x0007) the block. A hidden cursor leaves
    // the shape as it was.
    if (shape != cursor_shape_) {
      out += shape == 2 ? caps_.block_cursor : caps_.underline_cursor;
      cursor_shape_ = shape;
    }
  }
  if ((visible ? 1 : 0) != cursor_visible_) {
    out += visible ? caps_.show_cursor : caps_.hide_cursor;
    cursor_visible_ = visible ? 1 : 0;
  }
  return out;
}

}  // namespace pc
