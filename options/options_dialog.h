// The Options item of the menu bar: the settings dialog.
#pragma once

struct window_record;
struct menu_item;

int options_dialog(const char* title, menu_item* table, window_record** bar, int* item,
                   int* last_line);
void owner_fill_prompt(int item, int line);

extern int owner_fill_insert_mode;

void options_dialog_reset();
