// The line chooser: a highlight bar over the lines of a window.
#pragma once

struct window_record;
struct help_ref;

int win_choose(window_record* win, int* line, const char* hot_keys, const help_ref* help);
void win_paint_line(window_record* win, int attr);
