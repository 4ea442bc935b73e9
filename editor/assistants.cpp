/*
 * Fills in single label fields for the user and checks what was typed. An assistant opens a pop-up
 * or a list; on an accepted choice it blanks the current field, writes the new text and steps to
 * the next field, and otherwise leaves the field as it was. The choosers and the date assistant
 * tell the sides apart by comparing form_current's id with the side A numbers that
 * label_form_build sets.
 */
#include "editor/assistants.h"

#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "form/form.h"
#include "label/checks.h"
#include "label/label.h"
#include "label/text.h"
#include "options/options.h"
#include "platform/clock.h"
#include "screen/chooser.h"
#include "screen/display.h"
#include "screen/message.h"
#include "screen/window.h"

// Each list's place, handed to win_choose by address; sides A and B share it, and editor_reset
// puts it back to 1.
int nr_choice = 1;
int eq_choice = 1;

namespace {

// The common frame of the three help pop-ups: texts, then wait for one of
// the offered keys. Returns the key that ended the wait.
int help_popup(int height, int width, const char* const* lines, int count, const int* keys,
               int key_count) {
  parked_cursor cursor;
  window_record* w = win_create(24, 8, height, width);
  // Without a window the answer is F1, which the assistants take as leaving the field alone.
  if (!w) return key::f1;
  win_title(w, " HELP ");
  win_color(w, slot::all, cga::light_grey, cga::black, 0);
  win_open(w);
  // The last line gets no newline, so count + 2 rows are enough: 4 lines in a height of 6.
  for (int i = 0; i < count; ++i) win_printf(w, i + 1 < count ? "%s\n" : "%s", lines[i]);
  int k = 0;
  for (;;) {
    k = key_get();
    bool offered = false;
    for (int i = 0; i < key_count; ++i) offered = offered || keys[i] == k;
    if (offered) break;
    beep();
  }
  win_close(w);
  return k;
}

void move_on() {
  if (form_current) form_current = form_current->next;
}

bool current_is(int number) { return form_current && form_current->id == number; }

// Returns what win_choose gives, asking again after Left and Right. The callers take 1 to count as
// a line and leave the field alone for other values, such as the 0 of a window that could not be
// made.
int pick_list(int col, int row, int height, int width, const char* title, const char* const* lines,
              int count, int* choice) {
  parked_cursor cursor;
  window_record* w = win_create(col, row, height, width);
  if (!w) return 0;
  win_title(w, title);
  if (colours_in_use()) {
    win_color(w, slot::all, cga::cyan, cga::black, 0);
    win_color(w, slot::bar, cga::black, cga::light_grey, 0);
  } else {
    win_color(w, slot::all, cga::black, cga::light_grey, 0);
    win_color(w, slot::bar, cga::light_grey, cga::black, 0);
  }
  win_open(w);
  for (int i = 0; i < count; ++i) win_printf(w, "\n%s", lines[i]);
  int r = 0;
  for (;;) {
    r = win_choose(w, choice, "", nullptr);
    if (r != key::left && r != key::right) break;
    beep();
  }
  win_close(w);
  return r;
}

void fill_from_list(const char* line, int from) {
  // Blanked before the copy, so that a short choice leaves no tail of a longer one.
  form_blank_current();
  if (form_current) text_copy(form_current->storage, line + from);
  move_on();
}

int digits_validator(const char* storage, int n, const char* message) {
  if (digits_or_blank(storage, n)) return 0;
  msg_error_open(message);
  return -1;
}

}  // namespace


void owner_assistant(char* storage) {
  // F2 is offered only when the owner fill has text and differs from the field; otherwise the
  // smaller counts passed to help_popup hold back both its line and its key.
  bool offer = !is_blank(options.ownfill) && std::strncmp(options.ownfill, storage, 30) != 0;
  const char* const with_offer[] = {"Enter the name of the  owner", "of the cassette tape.",
                                    " [F1] to return", " [F2] to use owner fill"};
  const int keys[] = {key::f1, key::f2};
  int k = help_popup(offer ? 6 : 5, 31, with_offer, offer ? 4 : 3, keys, offer ? 2 : 1);
  if (k == key::f2) {
    form_blank_current();
    std::memcpy(storage, options.ownfill, 30);
    move_on();
  }
}

void id_assistant(char* storage) {
  bool offer = !is_blank(storage);
  const char* const lines[] = {
      "Enter a unique number  which", "identifies   the    cassette", "tape.", " [F1] to return",
      " [F2] to increment id",        " [F3] to decrement id"};
  const int keys[] = {key::f1, key::f2, key::f3};
  int k = help_popup(offer ? 8 : 6, 31, lines, offer ? 6 : 4, keys, offer ? 3 : 1);
  if (k == key::f2 || k == key::f3) {
    // The number is read before the field is blanked, and wraps within four digits: 9999 goes up
    // to 0, and 0 goes down to 9999.
    int n = field_number(storage);
    if (k == key::f2)
      n = (n + 1) % 10000;
    else
      n = n == 0 ? 9999 : n - 1;
    form_blank_current();
    set_id(storage, n);
    move_on();
  }
}

void date_assistant(char* storage) {
  pc::local_time t = pc::dos_now();
  char today[16];
  // Two digits for each part: month 3, day 5 and year 2024 give 030524, without the slashes of the
  // field's template.
  std::snprintf(today, sizeof today, "%02d%02d%02d", t.month % 100, t.day % 100, t.year % 100);
  const char* side = current_is(date_a_field) ? current_label.date_a : current_label.date_b;
  bool offer = std::strncmp(side, today, 6) != 0;
  const char* const lines[] = {"Enter the date (MMDDYY) that", "the  album was  recorded  on",
                               "tape for the indicated side.", " [F1] to return",
                               " [F2] to fill in today's date"};
  const int keys[] = {key::f1, key::f2};
  int k = help_popup(offer ? 7 : 6, offer ? 32 : 31, lines, offer ? 5 : 4, keys, offer ? 2 : 1);
  if (k == key::f2) {
    form_blank_current();
    std::memcpy(storage, today, 6);
    move_on();
  }
}

void nr_chooser(char*) {
  // The field starts at column 8 or 47 inside the form's frame, so at 9 or 48 on the screen, where
  // the list opens.
  int col = current_is(nr_a_field) ? 9 : 48;
  int r = pick_list(col, 7, 9, 19, " Noise Reduction ", nr_lines, 7, &nr_choice);
  if (r >= 1 && r <= 7) fill_from_list(nr_lines[r - 1], 4);
}

void eq_chooser(char*) {
  int col = current_is(eq_a_field) ? 9 : 48;
  int r = pick_list(col, 8, 5, 16, " Equalization ", eq_lines, 3, &eq_choice);
  if (r >= 1 && r <= 3) fill_from_list(eq_lines[r - 1], 3);
}

int id_validator(char* storage) { return digits_validator(storage, 4, " Invalid id "); }
int date_validator(char* storage) { return digits_validator(storage, 6, " Invalid date "); }
int count_validator(char* storage) { return digits_validator(storage, 4, " Invalid count "); }
