// The in-place line editor of one field, and the date check.
#pragma once

struct window_record;
struct field_record;

extern int insert_mode;
extern int month_days[12];

int field_edit(window_record* win, field_record* field, int* changed);
void insert_cursor();
// A date field's text (MMDDYY) as the check sees it, with no screen: blank,
// a date, not six digits, or no such day.
enum class date_verdict { blank, valid, not_digits, no_such_day };
date_verdict date_valid(const char* text);
// The check of the form: date_valid, with " Invalid date " shown when it is
// no date.
int date_check(const char* text);
