#include "menu/menu.h"

#include <cstring>

#include "files/label_file.h"
#include "label/editor.h"
#include "options/options_dialog.h"
#include "print/label_display.h"
#include "print/print_layout.h"
#include "screen/chooser.h"
#include "screen/display.h"
#include "screen/window.h"
#include "shell/app.h"

window_record* pulldown_win = nullptr;
int pulldown_open = 0;

namespace {

constexpr int help_col_all = 24, help_row_all = 8;

const help_ref options_help = {"options ", help_col_all, help_row_all};
const help_ref file_help = {"file    ", help_col_all, help_row_all};
const help_ref edit_help = {"edit    ", help_col_all, help_row_all};
const help_ref view_help = {"view    ", help_col_all, help_row_all};
const help_ref quit_help = {"quit    ", help_col_all, help_row_all};

const help_ref file_line_help[] = {{"save    ", help_col_all, help_row_all},
                                   {"load    ", help_col_all, help_row_all}};
const help_ref view_line_help[] = {{"print   ", help_col_all, help_row_all},
                                   {"display ", help_col_all, help_row_all}};

const char* const file_captions[] = {" Save ", " Load ", nullptr};
const char* const view_captions[] = {" Print ", " Display ", nullptr};

const int file_closes[] = {0, 0};
const int view_closes[] = {0, 1};
const int command_closes[] = {1};

void print_command(int, int) { print_label(); }
void display_command(int, int) { label_display(); }
void quit_menu_command(int, int) { quit_command(); }

const menu_command file_commands[] = {label_save, label_load};
const menu_command view_commands[] = {print_command, display_command};
const menu_command edit_commands[] = {edit_command};
const menu_command quit_commands[] = {quit_menu_command};

bool has_pulldown(const menu_item& m) { return !m.action && m.line_captions; }
bool opens_at_once(const menu_item& m) { return m.action || m.line_captions; }

void park() { cursor_goto(0, 26); }

void bar_colours(window_record* w) {
  if (colours_in_use())
    win_color(w, 4, 1, 3, 8);
  else
    win_color(w, 4, 0, 7, 0);
  win_color(w, 2, 7, 0, 0);
}

int item_count(const menu_item* table) {
  int n = 0;
  while (table[n].caption) ++n;
  return n;
}

}  // namespace

menu_item menu_table[] = {
    {" Options ", &options_help, 1, options_dialog, nullptr, command_closes, nullptr, nullptr},
    {" File ", &file_help, 1, nullptr, file_line_help, file_closes, file_captions, file_commands},
    {" Edit ", &edit_help, 1, nullptr, nullptr, command_closes, nullptr, edit_commands},
    {" View ", &view_help, 1, nullptr, view_line_help, view_closes, view_captions, view_commands},
    {" Quit ", &quit_help, 1, nullptr, nullptr, command_closes, nullptr, quit_commands},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

window_record* menu_bar_draw(const char* title, menu_item* table, int item) {
  window_record* bar = win_create(0, 0, 3, 80);
  if (!bar) return nullptr;
  win_title(bar, title);
  bar_colours(bar);
  win_frame(bar, 0);
  win_open(bar);
  win_goto(bar, 0, 0);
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
  w->text_attr = w->cur_attr;
  park();
}

int menu_bar_move(menu_item* table, window_record* bar, int item, int key) {
  if (key != key::left && key != key::right) return item;
  menu_bar_mark(table, bar, item, 0);
  int count = item_count(table);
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
    if (k == key::esc) return 0;
    if (k == key::left || k == key::right) {
      item = menu_bar_move(table, bar, item, k);
      if (mode == -1 && opens_at_once(table[item - 1])) return item;
    } else if (k == key::down) {
      if (opens_at_once(table[item - 1])) return item;
      beep();
    } else {
      beep();
    }
  }
}

int menu_pulldown(menu_item* table, window_record* bar, int* item, int* line) {
  for (;;) {
    menu_item& m = table[*item - 1];
    if (!pulldown_open) {
      int lines = 0, longest = 0;
      for (; m.line_captions[lines]; ++lines) {
        int n = static_cast<int>(std::strlen(m.line_captions[lines]));
        if (n > longest) longest = n;
      }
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
      line = &table[*item - 1].last_line;
      continue;
    }
    if (r == 0) {
      win_close(pulldown_win);
      pulldown_win = nullptr;
      pulldown_open = 0;
      return 0;
    }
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
      win_close(bar);
      return;
    }
    menu_item* m = &table[item - 1];
    if (m->action) {
      mode = m->action(title, table, &bar, &item, &m->last_line);
      continue;
    }
    if (m->line_captions) {
      for (;;) {
        int r = menu_pulldown(table, bar, &item, &table[item - 1].last_line);
        if (r == 0 || r == -1) {
          mode = r;
          break;
        }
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
