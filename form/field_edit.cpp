#include "form/field_edit.h"

#include <cstring>

#include "form/form.h"
#include "label/text.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/message.h"
#include "screen/window.h"

int insert_mode = 0;
int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void insert_cursor() { cursor_shape(insert_mode ? 0x0106 : 0x0607); }

int date_check(const char* text) {
  date_verdict v = date_valid(text);
  if (v == date_verdict::blank) return 0;
  if (v != date_verdict::not_digits) {
    // The form's month table follows the last year checked.
    char copy[7] = "      ";
    std::strncpy(copy, text, 6);
    month_days[1] = ((copy[4] - '0') * 10 + (copy[5] - '0')) % 4 == 0 ? 29 : 28;
  }
  if (v == date_verdict::valid) return 0;
  msg_error_open(" Invalid date ");
  return -1;
}

int field_edit(window_record* win, field_record* field, int* changed) {
  *changed = 0;
  const char* t = field->templ;
  char* s = field->storage;
  int length = static_cast<int>(std::strlen(s));
  // Storage always holds one character for each "_". Should a file have
  // cut it short (a NUL inside), pad it with blanks: a field of no length
  // would hand back Right at once, and the form would call it forever.
  int places = 0;
  for (const char* p = t; *p; ++p) places += *p == '_';
  if (length < places) {
    std::memset(s + length, ' ', static_cast<size_t>(places - length));
    s[places] = '\0';
    length = places;
  }
  int tp = 0;
  while (t[tp] && t[tp] != '_') ++tp;
  int sp = 0;
  auto next = [&] {
    ++tp;
    while (t[tp] && t[tp] != '_') ++tp;
    ++sp;
  };
  auto previous = [&] {
    --sp;
    --tp;
    while (tp > 0 && t[tp] != '_') --tp;
  };
  auto repaint_from_cursor = [&] {
    win_goto(win, field->col + tp, field->row);
    form_paint(win, s + sp, t + tp);
  };
  auto remove_at_cursor = [&] {
    *changed = 1;
    for (int j = sp; j < length - 1; ++j) s[j] = s[j + 1];
    if (length > 0) s[length - 1] = ' ';
    repaint_from_cursor();
  };

  int k = 0;
  bool pasting = false;
  for (;;) {
    if (!t[tp] || sp >= length) {
      // A pasted line longer than the field: the rest of it is cut, and
      // never typed into the next field.
      if (pasting && pc::bios_paste_waiting()) {
        if (key_get() == key::enter) {
          k = key::paste_line;
          break;
        }
        continue;
      }
      k = key::right;
      break;
    }
    win_goto(win, field->col + tp, field->row);
    k = key_get();
    pasting = key_pasted();
    if (pasting && k == key::enter) {
      k = key::paste_line;
      break;
    }
    if (field->kind == 'A' && k >= 'a' && k <= 'z') k -= 'a' - 'A';
    msg_error_close();
    if (k == key::right) {
      next();
    } else if (k == key::left) {
      if (sp == 0) break;
      previous();
    } else if (k == key::backspace) {
      if (sp > 0) {
        previous();
        remove_at_cursor();
      }
    } else if (k == key::del) {
      remove_at_cursor();
    } else if (k == key::ins) {
      insert_mode = !insert_mode;
      insert_cursor();
    } else if (is_exit_key(k)) {
      break;
    } else if (k > 255) {
      continue;  // an extended key the PC gives no character for
    } else if (k < 0x20 || k == 0x7F) {
      // A control byte in a field would end the label file early (1Ah) or
      // reach the printer as a command (0Ch, 12h ...).
      beep();
    } else if (field->kind == 'A' || field->kind == 'a' || (k >= '0' && k <= '9')) {
      if (insert_mode) {
        for (int j = length - 1; j > sp; --j) s[j] = s[j - 1];
        repaint_from_cursor();
      }
      s[sp] = static_cast<char>(k);
      win_goto(win, field->col + tp, field->row);
      win_putc(win, k);
      *changed = 1;
      next();
      if (!t[tp]) k = key::right;
    } else {
      msg_error_open(" Numbers only ");
    }
    if (!t[tp] && !(pasting && pc::bios_paste_waiting())) break;
  }

  if (field->kind == 'D' && k != key::esc && date_check(s) != 0) return -1;
  if (k == key::esc) return key::esc;
  if (field->kind == 'A' || field->kind == 'a') return k;
  zero_fill(s);
  form_draw_field(win, field);
  return k;
}
