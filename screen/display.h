// Direct access to the text screen, the cursor and the keyboard reader.
#pragma once
#include <cstdint>

// Key codes as key_get returns them.
namespace key {
inline constexpr int backspace = 8, tab = 9, line_feed = 10, enter = 13, esc = 27;
inline constexpr int f1 = 187, f2 = 188, f3 = 189, f4 = 190, f5 = 191, f6 = 192, f7 = 193, f8 = 194,
                     f9 = 195, f10 = 196;
inline constexpr int home = 199, up = 200, pgup = 201, left = 203, right = 205, end = 207,
                     down = 208, pgdn = 209, ins = 210, del = 211;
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
// The bell character, as every "beep" of the program.
void beep();

// Both cells of the shown screen: character and attribute at (col, row).
inline int cell_offset(int col, int row) { return row * 160 + col * 2; }

// A pop-up's hold on the hardware cursor: remembered and parked below the
// screen while the pop-up is up, put back where it was when it goes.
class parked_cursor {
 public:
  explicit parked_cursor(int park_row = 25) {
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
