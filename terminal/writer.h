// Turns the video buffer into terminal output, sending only the cells that
// changed and only the escapes the terminal's state makes necessary.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace pc {

struct terminal_caps {
  std::function<std::string(int row, int col)> move;
  std::function<std::string(int colour)> foreground;  // ANSI colour 0-15
  std::function<std::string(int colour)> background;  // ANSI colour 0-7
  std::string reset;                                  // sgr0
  std::string bold;
  std::string blink;
  std::string reverse;
  std::string hide_cursor;
  std::string show_cursor;
  std::string underline_cursor;  // Ss 4, empty when it cannot be set
  std::string block_cursor;      // Ss 2
  std::string acs_on, acs_off;   // line drawing outside UTF-8
  std::string acs_chars;         // acsc pairs
  std::string clear;
  int colours = 8;  // 0: monochrome
  bool utf8 = true;
};

class screen_writer {
 public:
  explicit screen_writer(terminal_caps caps);

  // The bytes that bring the terminal to the given screen. cells: 80 x 25
  // character + attribute pairs; the cursor is hidden at rows 25 and below.
  std::string frame(const uint8_t* cells, int cursor_col, int cursor_row, uint16_t cursor_lines);
  // The terminal's contents are unknown (after a resize or a resume).
  void invalidate();
  const terminal_caps& caps() const { return caps_; }

  // The bytes of one cell's character, never a control byte.
  std::string glyph(uint8_t ch) const;
  // The escapes that select a PC attribute from the reset state.
  std::string attribute(uint8_t attr) const;

 private:
  terminal_caps caps_;
  uint16_t shown_[80 * 25];
  bool known_ = false;
  int term_row_ = -1, term_col_ = -1;  // -1: unknown
  int term_attr_ = -1;
  bool acs_active_ = false;
  int cursor_visible_ = -1;
  int cursor_shape_ = -1;
  char acs_map_[128] = {};
};

// CGA's colour numbers are BGR, the terminal's RGB.
inline int cga_to_ansi(int c) { return (c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2); }

}  // namespace pc
