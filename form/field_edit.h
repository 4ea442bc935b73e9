// The in-place line editor of one field, and the date check.
#pragma once

struct window_record;
struct field_record;

extern int insert_mode;
extern int month_days[12];

int field_edit(window_record* win, field_record* field, int* changed);
void insert_cursor();
// The check of the form: date_valid, with " Invalid date " shown when it is
// no date.
int date_check(const char* text);
