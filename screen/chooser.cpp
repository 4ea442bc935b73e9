/*
 * Lets the user pick a line of a window with a highlight bar or a hot key. win_choose loops over
 * keys and keeps the bar's line, counted from 1, in the window's choice, which win_paint_line
 * reads to know what to recolour.
 */
#include "screen/chooser.h"

#include <cctype>
#include <cstring>

#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"

int win_choose(window_record* win, int* line, const char* hot_keys, const help_ref* help) {
  window_record* w = win_resolve(win);
  if (!w) return 0;
  w->choice = *line;
  int last = 0;
  for (;;) {
    if (help) {
      const help_ref& h = help[w->choice - 1];
      help_context(h.key, h.col, h.row);
    }
    if (last == key::enter || last == key::esc || last == key::left || last == key::right) {
      *line = w->choice;
      if (last == key::enter) return w->choice;
      if (last == key::esc) return 0;
      return last;
    }
    win_paint_line(w, w->bar_attr);
    last = key_get();
    // The bar must come off before choice changes, or the old line would stay highlighted.
    win_paint_line(w, w->text_attr);
    int lines = w->cur_row + 1;
    if (last == key::up) {
      w->choice = w->choice <= 1 ? lines : w->choice - 1;
    } else if (last == key::down) {
      w->choice = w->choice >= lines ? 1 : w->choice + 1;
    } else if (last != key::enter && last != key::esc && last != key::left && last != key::right &&
               hot_keys) {
      int upper = last < 256 ? std::toupper(last) : last;
      int lower = last < 256 ? std::tolower(last) : last;
      for (int p = 0; hot_keys[p]; ++p) {
        int h = static_cast<unsigned char>(hot_keys[p]);
        if (h == upper || h == lower) {
          *line = p + 1;
          return p + 1;
        }
      }
    }
  }
}

void win_paint_line(window_record* win, int attr) {
  window_record* w = win_resolve(win);
  if (!w) return;
  int row = w->row + w->choice;
  // Leaves out the window's outer columns: col 10 and width 20 give columns 11 to 28.
  for (int c = w->col + 1; c <= w->col + w->width - 2; ++c) {
    uint16_t cell = screen_get(screen_seg, snow_wait, cell_offset(c, row));
    screen_put(screen_seg, snow_wait, cell_offset(c, row), make_cell(cell, attr));
  }
}
