// Framed text windows that save the cells they cover and put them back.
#pragma once
#include <cstdint>
#include <memory>

struct field_record;

// The CGA's colours, as win_color takes them (background and foreground).
namespace cga {
inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
                     light_grey = 7;
// Added to the bits of win_color: bright foreground (yellow for brown,
// white for light grey).
inline constexpr int bright = 8;
}  // namespace cga

// The colour slots of win_color.
namespace slot {
inline constexpr int frame = 0, title = 1, bar = 2, text = 3, all = 4;
}

struct window_record {
  int is_open = 0;
  int is_hidden = 0;
  std::unique_ptr<uint16_t[]> save_buf;  // the screen under the window
  const char* title = "";
  int col = 0;
  int row = 0;
  int width = 0;
  int height = 0;
  int cur_row = 0;
  int choice = 1;
  int cur_col = 0;
  int frame_style = 0;
  int frame_attr = 0x0F;
  int title_attr = 0x0F;
  int bar_attr = 0x70;
  int text_attr = 0x0F;
  int cur_attr = 0x0F;
  window_record* newer = nullptr;
  window_record* older = nullptr;
  int form_exit_at_end = 0;
  field_record* form_first = nullptr;
  field_record* form_last = nullptr;
};

// Closing a window frees the fields of its form; the form layer, which owns
// them, registers how.
extern void (*win_fields_free)(window_record* win);

extern window_record* win_newest;
extern window_record* win_oldest;

// Per style: top-left, top-right, bottom-right, bottom-left, vertical,
// horizontal.
extern const uint8_t frame_chars[6][6];

// A null handle means the newest window; a handle not in the list is
// ignored. Returns the window to act on, or null.
window_record* win_resolve(window_record* win);

window_record* win_create(int col, int row, int height, int width);
void win_frame(window_record* win, int style);
void win_color(window_record* win, int slot, int background, int foreground, int bits);
void win_title(window_record* win, const char* text);
void win_open(window_record* win);
void win_close(window_record* win);
void win_close_all();
void win_goto(window_record* win, int col, int row);
void win_putc(window_record* win, int ch);
// Writes text as it stands, with no formatting: a percent sign in a file
// name or a help line is shown, not interpreted.
void win_puts(window_record* win, const char* text);
void win_printf(window_record* win, const char* format, ...) __attribute__((format(printf, 2, 3)));
void win_print_at(window_record* win, int col, int row, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void win_print_centred(window_record* win, int row, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
