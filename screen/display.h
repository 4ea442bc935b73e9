// Direct access to the text screen, the cursor and the keyboard reader.
#pragma once
#include <cstdint>

#include "platform/bios_keys.h"
#include "platform/video.h"

// Key codes as key_get returns them: the character, or an extended key's
// scan code plus 128.
namespace key {
inline constexpr int backspace = 8, tab = 9, line_feed = 10, enter = 13, esc = 27;
constexpr int extended(uint8_t scan_code) { return scan_code + 128; }
inline constexpr int f1 = extended(pc::scan::f1), f2 = extended(pc::scan::f2),
                     f3 = extended(pc::scan::f3), f4 = extended(pc::scan::f4),
                     f5 = extended(pc::scan::f5), f6 = extended(pc::scan::f6),
                     f7 = extended(pc::scan::f7), f8 = extended(pc::scan::f8),
                     f9 = extended(pc::scan::f9), f10 = extended(pc::scan::f10);
// Not a PC key: the end of a pasted line, as the field editor hands it on.
inline constexpr int paste_line = 0x1000;
inline constexpr int home = extended(pc::scan::home), up = extended(pc::scan::up),
                     pgup = extended(pc::scan::pgup), left = extended(pc::scan::left),
                     right = extended(pc::scan::right), end = extended(pc::scan::end),
                     down = extended(pc::scan::down), pgdn = extended(pc::scan::pgdn),
                     ins = extended(pc::scan::ins), del = extended(pc::scan::del);
}  // namespace key

// Whether the display shows colours (set at start-up), and the colour
// option it is combined with (the options layer points it at its setting).
extern int color_display;
extern const int16_t* color_option;
// The colour rule of every window: colour only on a colour display with the
// colour option on.
bool colours_in_use();

extern uint16_t screen_seg;
extern uint16_t snow_wait;
extern uint8_t clear_attr;
extern int key_hook_code;
extern void (*key_hook)();
extern int key_hook_busy;

void screen_detect();
void screen_put(uint16_t segment, uint16_t snow, int offset, uint16_t cell);
uint16_t screen_get(uint16_t segment, uint16_t snow, int offset);
int screen_mode();
void cursor_goto(int col, int row);
void cursor_where(int* col, int* row);
void cursor_shape(uint16_t lines);
void screen_clear();
int key_get();
// The key that key_get returned last came from pasted text; a pasted line's
// end is Enter with this set.
bool key_pasted();
// The bell character, as every "beep" of the program.
void beep();

// Both cells of the shown screen: character and attribute at (col, row).
using pc::cell_offset;
using pc::make_cell;
inline constexpr int screen_cols = pc::screen_cols;
inline constexpr int screen_rows = pc::screen_rows;
// The row below the screen: a cursor there is hidden.
inline constexpr int cursor_off_row = pc::screen_rows;

// A pop-up's hold on the hardware cursor: remembered and parked below the
// screen while the pop-up is up, put back where it was when it goes.
class parked_cursor {
 public:
  explicit parked_cursor(int park_row = cursor_off_row) {
    cursor_where(&col_, &row_);
    cursor_goto(0, park_row);
  }
  ~parked_cursor() { cursor_goto(col_, row_); }
  parked_cursor(const parked_cursor&) = delete;
  parked_cursor& operator=(const parked_cursor&) = delete;

 private:
  int col_ = 0;
  int row_ = 0;
};

void display_reset();
