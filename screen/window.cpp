/*
 * Keeps text windows in a doubly linked list from oldest to newest and draws them straight into
 * the screen's cells. win_create allocates and links a window without showing it; colours, frame
 * style and title come next, because win_open paints the frame once from what is set by then.
 * win_open first saves the cells it covers, and win_close puts them back, unlinks the record and
 * destroys it. Overlapping windows therefore have to close newest first, or an older one's saved
 * cells overwrite what lies above it. Calls that take a handle pass it through win_resolve.
 */
#include "screen/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/video.h"
#include "screen/display.h"

void (*win_fields_free)(window_record* win) = nullptr;
window_record* win_newest = nullptr;
window_record* win_oldest = nullptr;

const uint8_t frame_chars[6][6] = {
    {218, 191, 217, 192, 179, 196},  // single line
    {201, 187, 188, 200, 186, 205},  // double line
    {214, 183, 189, 211, 186, 196},  // double vertical, single horizontal
    {213, 184, 190, 212, 179, 205},  // single vertical, double horizontal
    {194, 194, 217, 192, 179, 196},  // hangs from a line above
    {32, 32, 32, 32, 32, 32},        // blank
};

namespace {

constexpr int format_buffer = 100;

void put(int col, int row, uint8_t ch, int attr) {
  // Cells off the screen are dropped here, so callers can draw without clipping of their own.
  if (col < 0 || col >= pc::screen_cols || row < 0 || row >= pc::screen_rows) return;
  screen_put(screen_seg, snow_wait, cell_offset(col, row), make_cell(ch, attr));
}

void scroll_inside(window_record* w) {
  // The BIOS scroll moves whatever is on the screen in that rectangle, so it is kept for the
  // newest window; the corners passed leave out the frame.
  if (!w->newer && w->is_open && w->height > 3) {
    pc::bios_scroll_up(1, static_cast<uint8_t>(w->text_attr), w->row + 1, w->col + 1,
                       w->row + w->height - 2, w->col + w->width - 2);
    return;
  }
  // Rows move up from the top down, so each is copied before it is overwritten. With height 3
  // nothing is copied and the one inside row is just blanked.
  for (int r = w->row + 2; r <= w->row + w->height - 2; ++r)
    for (int c = w->col + 1; c <= w->col + w->width - 2; ++c)
      screen_put(screen_seg, snow_wait, cell_offset(c, r - 1),
                 screen_get(screen_seg, snow_wait, cell_offset(c, r)));
  int last = w->row + w->height - 2;
  for (int c = w->col + 1; c <= w->col + w->width - 2; ++c) put(c, last, ' ', w->text_attr);
}

}  // namespace

// The handle is only compared with the list's pointers and not read through, so one whose window
// has been closed gives null instead of touching freed memory.
window_record* win_resolve(window_record* win) {
  if (!win) return win_newest;
  for (window_record* w = win_newest; w; w = w->older)
    if (w == win) return w;
  return nullptr;
}

namespace {

// Every window made and not yet closed, owned here: the program holds
// them by their handles (win_create's pointer) and win_close lets one go.
std::vector<std::unique_ptr<window_record>>& windows_made() {
  static std::vector<std::unique_ptr<window_record>> made;
  return made;
}

}  // namespace

window_record* win_create(int col, int row, int height, int width) {
  screen_detect();
  std::unique_ptr<window_record> owner(new (std::nothrow) window_record);
  if (!owner) return nullptr;
  window_record* w = owner.get();
  w->height = height < screen_rows ? height : screen_rows;
  w->width = width < screen_cols ? width : screen_cols;
  // The size is already cut to the screen, so moving the window left or up is enough to fit it:
  // width 40 at column 50 goes to column 40. The test for 0 comes last and settles negative
  // positions.
  if (col > screen_cols - w->width) col = screen_cols - w->width;
  if (col < 0) col = 0;
  if (row > screen_rows - w->height) row = screen_rows - w->height;
  if (row < 0) row = 0;
  w->col = col;
  w->row = row;
  int cells = w->width * w->height;
  w->save_buf.reset(new (std::nothrow) uint16_t[cells > 0 ? cells : 1]);
  // Nothing is linked yet, so owner frees the record and the list stays as it was.
  if (!w->save_buf) return nullptr;
  // The vector may move its pointers as it grows, but the records stay where they are, so w
  // remains a valid handle.
  windows_made().push_back(std::move(owner));
  w->older = win_newest;
  if (win_newest) win_newest->newer = w;
  win_newest = w;
  if (!win_oldest) win_oldest = w;
  return w;
}

void win_frame(window_record* win, int style) {
  window_record* w = win_resolve(win);
  if (!w || style < 0 || style > 5) return;
  w->frame_style = style;
  w->cur_attr = w->text_attr;
}

void win_color(window_record* win, int which, int background, int foreground, int bits) {
  window_record* w = win_resolve(win);
  if (!w) return;
  // Mode 7 is the monochrome text mode: a call with any colour but black and light grey changes
  // nothing there.
  if (screen_mode() == 7 && ((background != cga::black && background != cga::light_grey) ||
                             (foreground != cga::black && foreground != cga::light_grey)))
    return;
  // Background in the high four bits, foreground in the low: red on brown's place, 4 * 16 + 6,
  // with bright 8 gives 0x4E.
  int value = (background * 16 + foreground) | bits;
  switch (which) {
    case slot::frame: w->frame_attr = value; break;
    case slot::title: w->title_attr = value; break;
    case slot::bar: w->bar_attr = value; break;
    case slot::text: w->text_attr = value; break;
    case slot::all: w->frame_attr = w->title_attr = w->bar_attr = w->text_attr = value; break;
    default: return;
  }
  w->cur_attr = w->text_attr;
}

void win_title(window_record* win, const char* text) {
  window_record* w = win_resolve(win);
  if (!w) return;
  // Only the pointer is kept, so the text has to live until win_open has drawn it.
  w->title = text;
  w->cur_attr = w->text_attr;
}

void win_open(window_record* win) {
  window_record* w = win_resolve(win);
  // Opening twice would save the window's own cells as the background and lose the real one.
  if (!w || w->is_open) return;
  w->is_open = 1;
  for (int r = 0; r < w->height; ++r)
    for (int c = 0; c < w->width; ++c)
      w->save_buf[r * w->width + c] =
          screen_get(screen_seg, snow_wait, cell_offset(w->col + c, w->row + r));
  for (int r = 1; r < w->height - 1; ++r)
    for (int c = 1; c < w->width - 1; ++c) put(w->col + c, w->row + r, ' ', w->text_attr);

  const uint8_t* f = frame_chars[w->frame_style];
  int left = w->col, right = w->col + w->width - 1;
  int top = w->row, bottom = w->row + w->height - 1;
  put(left, top, f[0], w->frame_attr);
  put(right, top, f[1], w->frame_attr);
  for (int r = top + 1; r < bottom; ++r) {
    put(left, r, f[4], w->frame_attr);
    put(right, r, f[4], w->frame_attr);
  }
  put(left, bottom, f[3], w->frame_attr);
  for (int c = left + 1; c <= right - 1; ++c) put(c, bottom, f[5], w->frame_attr);
  put(right, bottom, f[2], w->frame_attr);

  const char* title = w->title ? w->title : "";
  int n = static_cast<int>(std::strlen(title));
  // Width 19 and the 8 characters of " ERROR! " give a lead of (17 - 8) / 2 = 4. A title wider
  // than the inside starts at the left and is cut before the right corner.
  int lead = n > w->width - 2 ? 0 : (w->width - 2 - n) / 2;
  int c = left + 1;
  for (int i = 0; i < lead; ++i) put(c++, top, f[5], w->frame_attr);
  for (const char* p = title; *p && c <= right - 1; ++p)
    put(c++, top, static_cast<uint8_t>(*p), w->title_attr);
  while (c <= right - 1) put(c++, top, f[5], w->frame_attr);
}

void win_close(window_record* win) {
  window_record* w = win_resolve(win);
  if (!w) return;
  if (w->is_open) {
    for (int r = 0; r < w->height; ++r)
      for (int c = 0; c < w->width; ++c)
        screen_put(screen_seg, snow_wait, cell_offset(w->col + c, w->row + r),
                   w->save_buf[r * w->width + c]);
    w->is_open = 0;
    w->is_hidden = 1;
  }
  w->save_buf.reset();
  // Done while the record is still linked and alive, so the form layer can reach its fields
  // through it.
  if (w->form_first && win_fields_free) win_fields_free(w);
  if (w->newer)
    w->newer->older = w->older;
  else
    win_newest = w->older;
  if (w->older)
    w->older->newer = w->newer;
  else
    win_oldest = w->newer;
  auto& made = windows_made();
  // This destroys the record: w and the caller's handle are dangling from here on.
  std::erase_if(made, [w](const std::unique_ptr<window_record>& m) { return m.get() == w; });
}

void win_puts(window_record* win, const char* text) {
  window_record* w = win_resolve(win);
  if (!w) return;
  for (const char* p = text; *p; ++p) win_putc(w, static_cast<unsigned char>(*p));
}

void win_close_all() {
  window_record* w = win_newest;
  while (w) {
    // Read before win_close, which frees the record it is stored in.
    window_record* older = w->older;
    win_close(w);
    w = older;
  }
}

void win_goto(window_record* win, int col, int row) {
  window_record* w = win_resolve(win);
  if (!w) return;
  // Positions count from the first inside cell. The largest accepted, width - 2 and height - 2,
  // are the right and bottom borders, which lets a caption go onto the frame; beyond them the call
  // is ignored and the cursor stays.
  if (col < w->width - 1 && row < w->height - 1) {
    w->cur_col = col;
    w->cur_row = row;
    cursor_goto(w->col + 1 + col, w->row + 1 + row);
  }
}

void win_putc(window_record* win, int ch) {
  window_record* w = win_resolve(win);
  if (!w) return;
  ch &= 0xFF;
  if (ch == '\n') {
    // height - 3 is the last inside row: row 7 in a window 10 high. There the text scrolls and the
    // row number stays.
    if (w->cur_row == w->height - 3)
      scroll_inside(w);
    else
      ++w->cur_row;
    w->cur_col = 0;
  } else if (ch == '\t') {
    // Writes at least one blank, then goes on to the next multiple of 4: from column 5 it blanks
    // 5, 6 and 7 and stops at 8. The right border ends it sooner.
    do {
      if (w->cur_col + 1 < w->width - 1)
        put(w->col + 1 + w->cur_col, w->row + 1 + w->cur_row, ' ', w->text_attr);
      ++w->cur_col;
    } while (w->cur_col % 4 != 0 && w->cur_col + 1 < w->width - 1);
  } else if (w->cur_col + 1 < w->width - 1) {
    // Characters past the last inside column are dropped; text does not wrap, and the column waits
    // for a newline or win_goto.
    put(w->col + 1 + w->cur_col, w->row + 1 + w->cur_row, static_cast<uint8_t>(ch), w->text_attr);
    ++w->cur_col;
  }
}

namespace {

// Every formatted output goes through one buffer of 100 bytes, as on the PC:
// a longer text is cut, never written past it.
struct formatted {
  char text[format_buffer];
  formatted(const char* format, va_list ap) { std::vsnprintf(text, sizeof text, format, ap); }
};

}  // namespace

void win_printf(window_record* win, const char* format, ...) {
  window_record* w = win_resolve(win);
  if (!w) return;
  va_list ap;
  va_start(ap, format);
  formatted f(format, ap);
  va_end(ap);
  win_puts(w, f.text);
}

void win_print_at(window_record* win, int col, int row, const char* format, ...) {
  window_record* w = win_resolve(win);
  if (!w) return;
  va_list ap;
  va_start(ap, format);
  formatted f(format, ap);
  va_end(ap);
  win_goto(w, col, row);
  win_puts(w, f.text);
}

void win_print_centred(window_record* win, int row, const char* format, ...) {
  window_record* w = win_resolve(win);
  if (!w) return;
  va_list ap;
  va_start(ap, format);
  formatted f(format, ap);
  va_end(ap);
  int n = static_cast<int>(std::strlen(f.text));
  // The DOS program halved a 16-bit unsigned difference: a text wider than
  // the inside gives a huge column that win_goto ignores.
  uint16_t diff = static_cast<uint16_t>(w->width - 2 - n);
  // Width 19 with a text of 20 makes -3, which wraps to 65533 and column 32766. The text then
  // starts wherever the window's cursor already was.
  win_goto(w, diff / 2, row);
  win_puts(w, f.text);
}
