/*
 * Runs the program from a table of menu items. menu_run lets menu_bar_choose pick an item, then
 * calls the item's own action, a command from its pull-down or its single command, and starts
 * again. The mode passed round this loop says how to go on: -1 opens the marked item at once where
 * it can, other values wait for a key. Items and lines count from 1, with 0 for Esc, so table
 * lookups subtract 1. A pull-down may stay open across a command, which pulldown_win and
 * pulldown_open record.
 */
#include "menu/menu.h"

#include <cstring>

#include "screen/chooser.h"
#include "screen/display.h"
#include "screen/window.h"

window_record* pulldown_win = nullptr;
int pulldown_open = 0;

bool (*menu_may_leave)() = nullptr;

namespace {

// The item marked when Esc was pressed on the bar.
int item_at_esc = 1;


bool has_pulldown(const menu_item& m) { return !m.action && m.line_captions; }
bool opens_at_once(const menu_item& m) { return m.action || m.line_captions; }

void park() { cursor_goto(0, 26); }

void bar_colours(window_record* w) {
  if (colours_in_use())
    win_color(w, slot::all, cga::blue, cga::cyan, cga::bright);
  else
    win_color(w, slot::all, cga::black, cga::light_grey, 0);
  win_color(w, slot::bar, cga::light_grey, cga::black, 0);
}

// The table ends at the first item with a null caption.
int item_count(const menu_item* table) {
  int n = 0;
  while (table[n].caption) ++n;
  return n;
}

}  // namespace

window_record* menu_bar_draw(const char* title, menu_item* table, int item) {
  window_record* bar = win_create(0, 0, 3, screen_cols);
  if (!bar) return nullptr;
  win_title(bar, title);
  bar_colours(bar);
  win_frame(bar, 0);
  win_open(bar);
  win_goto(bar, 0, 0);
  // Each caption takes 12 columns, a blank on either side of ten characters. menu_bar_mark relies
  // on this: item 3 starts at column 12 * 2 + 1 = 25.
  for (int i = 0; table[i].caption; ++i) win_printf(bar, " %-10.10s ", table[i].caption);
  menu_bar_mark(table, bar, item, 1);
  park();
  return bar;
}

void menu_bar_mark(menu_item* table, window_record* bar, int item, int on) {
  window_record* w = win_resolve(bar);
  if (!w) return;
  if (on) w->text_attr = w->bar_attr;
  win_print_at(w, 12 * (item - 1) + 1, 0, "%s", table[item - 1].caption);
  // Puts back the colour changed for the mark, or later text in the bar would be written in it.
  w->text_attr = w->cur_attr;
  park();
}

int menu_bar_move(menu_item* table, window_record* bar, int item, int key) {
  if (key != key::left && key != key::right) return item;
  menu_bar_mark(table, bar, item, 0);
  int count = item_count(table);
  // Wraps at both ends: with five items, right from 5 gives 1 and left from 1 gives 5.
  if (key == key::right)
    item = item >= count ? 1 : item + 1;
  else
    item = item <= 1 ? count : item - 1;
  menu_bar_mark(table, bar, item, 1);
  return item;
}

int menu_bar_choose(menu_item* table, window_record* bar, int item, int mode) {
  if (mode == -1 && opens_at_once(table[item - 1])) return item;
  for (;;) {
    const help_ref* h = table[item - 1].help;
    help_context(h->key, h->col, h->row);
    int k = key_get();
    if (k == key::enter) return item;
    if (k == key::esc) {
      // The 0 returned for Esc loses the item, so it is kept for menu_run to mark again if leaving
      // is refused.
      item_at_esc = item;
      return 0;
    }
    if (k == key::left || k == key::right) {
      item = menu_bar_move(table, bar, item, k);
      if (mode == -1 && opens_at_once(table[item - 1])) return item;
    } else if (k == key::down) {
      // Down opens only an item with an action or a pull-down; one with a single command needs
      // Enter, so moving about cannot start it.
      if (opens_at_once(table[item - 1])) return item;
      beep();
    } else {
      beep();
    }
  }
}

// Returns the chosen line, 0 for Esc, or -1 when left or right reached an item without a pull-down
// of this kind. item is updated for the caller in that case too.
int menu_pulldown(menu_item* table, window_record* bar, int* item, int* line) {
  for (;;) {
    menu_item& m = table[*item - 1];
    // Still open when the last command's line did not close it; the same window is then used
    // again.
    if (!pulldown_open) {
      int lines = 0, longest = 0;
      for (; m.line_captions[lines]; ++lines) {
        int n = static_cast<int>(std::strlen(m.line_captions[lines]));
        if (n > longest) longest = n;
      }
      // The two extra rows and columns are for the frame. Item 2 opens at column 12 * 1 + 2 = 14,
      // on the bar's bottom row.
      pulldown_win = win_create(12 * (*item - 1) + 2, 2, lines + 2, longest + 2);
      if (!pulldown_win) return 0;
      bar_colours(pulldown_win);
      win_frame(pulldown_win, 4);
      win_open(pulldown_win);
      pulldown_open = 1;
      for (int i = 0; i < lines; ++i) win_printf(pulldown_win, "\n%s", m.line_captions[i]);
    }
    int r = win_choose(pulldown_win, line, "", m.line_help);
    if (r == key::left || r == key::right) {
      win_close(pulldown_win);
      pulldown_win = nullptr;
      pulldown_open = 0;
      *item = menu_bar_move(table, bar, *item, r);
      if (!has_pulldown(table[*item - 1])) return -1;
      // Points to the new item's own last line, so each pull-down opens where it was left.
      line = &table[*item - 1].last_line;
      continue;
    }
    if (r == 0) {
      win_close(pulldown_win);
      pulldown_win = nullptr;
      pulldown_open = 0;
      return 0;
    }
    // Closed before the line is returned, so that its command runs without the pull-down; menu_run
    // closes the bar by the same flag.
    if (m.line_closes[r - 1]) {
      win_close(pulldown_win);
      pulldown_win = nullptr;
      pulldown_open = 0;
    }
    return r;
  }
}

void menu_run(const char* title, menu_item* table) {
  parked_cursor cursor(26);
  int item = 1, mode = 1;
  window_record* bar = menu_bar_draw(title, table, item);
  for (;;) {
    item = menu_bar_choose(table, bar, item, mode);
    if (item == 0) {
      if (menu_may_leave && !menu_may_leave()) {
        item = item_at_esc;
        mode = 1;
        continue;
      }
      win_close(bar);
      return;
    }
    menu_item* m = &table[item - 1];
    if (m->action) {
      // The action may change the item and the bar through the pointers, and its result is the
      // next mode.
      mode = m->action(title, table, &bar, &item, &m->last_line);
      continue;
    }
    if (m->line_captions) {
      for (;;) {
        int r = menu_pulldown(table, bar, &item, &table[item - 1].last_line);
        if (r == 0 || r == -1) {
          // After Esc the 0 makes the bar wait for a key; -1 lets the item just reached start its
          // action straight away.
          mode = r;
          break;
        }
        // Fetched again because left or right in the pull-down may have changed the item, and the
        // line belongs to the new one.
        m = &table[item - 1];
        bool closes = m->line_closes[r - 1] != 0;
        if (closes) win_close(bar);
        help_context("", 0, 0);
        m->line_commands[r - 1](item, r);
        if (closes) bar = menu_bar_draw(title, table, item);
      }
      continue;
    }
    bool closes = m->line_closes[0] != 0;
    if (closes) win_close(bar);
    help_context("", 0, 0);
    m->line_commands[0](item, 1);
    if (closes) bar = menu_bar_draw(title, table, item);
  }
}

void menu_reset() {
  pulldown_win = nullptr;
  pulldown_open = 0;
  menu_may_leave = nullptr;
  item_at_esc = 1;
}
