// The menu bar with its pull-down menus: the program's main loop.
#pragma once
#include "screen/help_context.h"

struct window_record;
struct menu_item;

using menu_command = void (*)(int item, int line);
using menu_action = int (*)(const char* title, menu_item* table, window_record** bar, int* item,
                            int* last_line);

struct menu_item {
  const char* caption;
  const help_ref* help;
  int last_line;
  menu_action action;
  const help_ref* line_help;
  const int* line_closes;
  const char* const* line_captions;
  const menu_command* line_commands;
};

extern window_record* pulldown_win;
extern int pulldown_open;
// Asked when Esc on the bar would end menu_run; false keeps the bar as it
// was. Null: Esc always ends it.
extern bool (*menu_may_leave)();

void menu_run(const char* title, menu_item* table);
window_record* menu_bar_draw(const char* title, menu_item* table, int item);
void menu_bar_mark(menu_item* table, window_record* bar, int item, int on);
int menu_bar_move(menu_item* table, window_record* bar, int item, int key);
int menu_bar_choose(menu_item* table, window_record* bar, int item, int mode);
int menu_pulldown(menu_item* table, window_record* bar, int* item, int* line);

void menu_reset();
