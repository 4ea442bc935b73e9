/*
 * Shows errors, status lines and yes-or-no questions in three-row boxes laid over the screen. A
 * blocking box is created, drawn, waited on in key_get and closed within one call. The open and
 * close pairs instead keep their box in a global pointer, null once closed, so it stays up while
 * the program goes on.
 */
#include "screen/message.h"

#include <cstring>
#include <optional>

#include "platform/video.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"

window_record* open_error_box = nullptr;
window_record* open_status_box = nullptr;

namespace {

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

// Creates, colours, titles and opens a box; null when it cannot be created,
// so that nothing falls through to another window.
window_record* open_box(int col, int row, int width, const char* title, int colour_bg,
                        int colour_fg) {
  window_record* w = win_create(col, row, 3, width);
  if (!w) return nullptr;
  if (colours_in_use())
    win_color(w, slot::all, colour_bg, colour_fg, cga::bright);
  else
    win_color(w, slot::all, cga::light_grey, cga::black, 0);
  win_title(w, title);
  win_open(w);
  return w;
}

}  // namespace

void msg_error(const char* text) {
  parked_cursor cursor;
  int n = text_length(text);
  // Two columns go to the frame. A text of 10 gives 12, raised to 19 so that the 15-character
  // caption fits as well.
  int width = n + 2 < 19 ? 19 : n + 2;
  window_record* w = open_box(50, 19, width, " ERROR! ", cga::red, cga::brown);
  if (!w) return;
  win_puts(w, text);
  // Row 1 of this box is its bottom border, which win_goto still accepts (1 < 3 - 1), so the
  // caption is written over the frame.
  win_print_centred(w, 1, " Press Any Key ");
  beep();
  cursor_goto(0, cursor_off_row);  // the caption moved it
  key_get();
  win_close(w);
}

void msg_error_open(const char* text) {
  // One pointer holds one box: without this the older box would stay on screen with no handle to
  // close it.
  if (open_error_box) msg_error_close();
  parked_cursor cursor;
  int n = text_length(text);
  int width = n + 2 < 10 ? 10 : n + 2;
  open_error_box = open_box(50, 19, width, " ERROR! ", cga::red, cga::brown);
  if (open_error_box) {
    win_puts(open_error_box, text);
    beep();
  }
}

void msg_error_close() {
  if (open_error_box) win_close(open_error_box);
  open_error_box = nullptr;
}

void msg_status_open(const char* text) {
  parked_cursor cursor;
  int n = text_length(text);
  int width = n + 2 < 19 ? 19 : n + 2;
  // A text of 20 gives 58 and column 29. One of 80 wraps to 65534, and win_create pulls column
  // 32767 back to the left edge.
  uint16_t diff = static_cast<uint16_t>(78 - n);
  open_status_box = open_box(diff / 2, 12, width, " STATUS ", cga::magenta, cga::brown);
  if (open_status_box) win_puts(open_status_box, text);
  // The box says the program is busy: it must be seen while it works.
  pc::video_flush();
}

void msg_status_close() {
  if (open_status_box) win_close(open_status_box);
  open_status_box = nullptr;
}

int msg_verify(int col, int row, int width, const char* text, const char* help_key) {
  // A question with help of its own parks the cursor; the program's own
  // " Overwrite file ...? " leaves it after the question, as it always did.
  std::optional<parked_cursor> cursor;
  if (help_key) cursor.emplace();
  window_record* w = win_create(col, row, 3, width);
  // No box means no answer, which counts as N, so nothing is agreed to unasked.
  if (!w) return 0;
  win_title(w, " VERIFY ");
  if (colours_in_use()) {
    win_color(w, slot::all, cga::cyan, cga::black, 0);
    win_color(w, slot::bar, cga::cyan, cga::red, 0);
  } else {
    win_color(w, slot::all, cga::black, cga::light_grey, 0);
    win_color(w, slot::bar, cga::black, cga::light_grey, cga::bright);
  }
  win_open(w);
  // win_puts draws in text_attr, so the bar colour is lent to it for the question; cur_attr still
  // has the text colour to put back.
  w->text_attr = w->bar_attr;
  win_puts(w, text);
  w->text_attr = w->cur_attr;
  if (help_key) {
    help_context(help_key, 24, 8);
    cursor_goto(0, cursor_off_row);
  }
  int answer = 0;
  for (;;) {
    answer = key_get() & 0xFF;
    if (answer == key::esc || answer == 'y' || answer == 'Y' || answer == 'n' || answer == 'N')
      break;
    beep();
  }
  win_close(w);
  return answer == 'y' || answer == 'Y' ? 1 : 0;
}

int msg_ask(const char* text, const char* help_key) {
  int n = text_length(text);
  return msg_verify((78 - n) / 2, 11, n + 2, text, help_key);
}

void message_reset() {
  open_error_box = nullptr;
  open_status_box = nullptr;
}
