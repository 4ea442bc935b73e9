#include "files/file_name.h"

#include <cstdio>
#include <cstring>

#include "form/field_edit.h"
#include "form/form.h"
#include "form/text.h"
#include "menu/help.h"
#include "platform/dos_file.h"
#include "screen/display.h"
#include "screen/message.h"
#include "screen/window.h"
#include "shell/app.h"

char file_name_field[13] = "            ";
char file_name[13] = "            ";

file_prompt_settings save_settings = {" Save Filename ", "savefile", 0};
file_prompt_settings load_settings = {" Load Filename ", "loadfile", 0};

namespace {

int place_col(int item) { return 12 * (item - 1) + 4; }
int place_row(int line) { return line + 3; }

void drive_not_ready() {
  char text[40];
  std::snprintf(text, sizeof text, " Drive %c: is not ready ", 'A' + startup_drive);
  msg_error(text);
}

}  // namespace

bool is_name_char(int c) { return c >= 0x21 && c <= 0x7E && !std::strchr("*?.\"/\\[]:|<>+=;,", c); }

bool file_name_prompt(int item, int line, file_prompt_settings& settings) {
  window_record* w = win_create(place_col(item), place_row(line), 3, 20);
  if (!w) return false;
  win_title(w, settings.title);
  if (colours_in_use())
    win_color(w, 4, 3, 0, 0);
  else
    win_color(w, 4, 0, 7, 0);
  w->form_exit_at_end = 1;
  win_open(w);
  form_clear(w);
  field_record* f = form_add_field(w, 1, 0, "____________", file_name_field, 'A', 0, 0, 0);
  field_set_help(f, settings.help_key, 24, 8);
  int saved = insert_mode;
  insert_mode = settings.insert_mode;
  int k = 0;
  for (;;) {
    int id = -1;
    k = form_run(w, &id);
    if (k == key::enter || k == key::esc) break;
    beep();
  }
  settings.insert_mode = insert_mode;
  insert_mode = saved;
  win_close(w);
  help_context("", 0, 0);
  cursor_goto(0, 25);
  return k == key::enter && !is_blank(file_name_field);
}

int file_name_check() {
  enum class state { lead, base, extension, trail };
  state s = state::lead;
  char name[13] = {};
  int n = 0, base = 0, ext = 0;
  bool ok = false;
  for (int i = 0;; ++i) {
    unsigned char c = static_cast<unsigned char>(file_name_field[i]);
    bool invalid = false;
    switch (s) {
      case state::lead:
        if (c == ' ') break;
        if (is_name_char(c)) {
          name[n++] = static_cast<char>(c);
          base = 1;
          s = state::base;
        } else {
          invalid = true;
        }
        break;
      case state::base:
        if (base > 8)
          invalid = true;
        else if (is_name_char(c)) {
          name[n++] = static_cast<char>(c);
          ++base;
        } else if (c == '.') {
          name[n++] = '.';
          s = state::extension;
        } else if (c == ' ')
          s = state::trail;
        else if (c == '\0')
          ok = true;
        else
          invalid = true;
        break;
      case state::extension:
        if (ext > 3)
          invalid = true;
        else if (is_name_char(c)) {
          name[n++] = static_cast<char>(c);
          ++ext;
        } else if (c == ' ')
          s = state::trail;
        else if (c == '\0')
          ok = true;
        else
          invalid = true;
        break;
      case state::trail:
        if (c == ' ') break;
        if (c == '\0')
          ok = true;
        else
          invalid = true;
        break;
    }
    if (invalid || (c == '\0' && !ok)) {
      msg_error(" Invalid file name. ");
      return -1;
    }
    if (ok) break;
    if (n > 12) {  // cannot happen with a 12-place field; never overrun
      msg_error(" Invalid file name. ");
      return -1;
    }
  }
  name[n] = '\0';
  std::memset(file_name, ' ', 12);
  file_name[12] = '\0';
  std::memset(file_name_field, ' ', 12);
  file_name_field[12] = '\0';
  std::memcpy(file_name, name, static_cast<size_t>(n) + 1);
  text_copy(file_name_field, name);
  return 0;
}

int load_name_check() {
  critical_error_flag = 0;
  if (pc::dos_access(file_name, 4) != 0) {
    if (critical_error_flag == 2)
      drive_not_ready();
    else
      msg_error(" File not found. ");
    return -1;
  }
  return 0;
}

int save_name_check(int item, int line) {
  critical_error_flag = 0;
  if (pc::dos_access(file_name, 0) != 0) {
    if (critical_error_flag == 2) {
      drive_not_ready();
      return -1;
    }
    return 0;
  }
  int n = static_cast<int>(std::strlen(file_name));
  window_record* w = win_create(place_col(item), place_row(line), 3, n + 26);
  if (!w) return -1;
  win_title(w, " VERIFY ");
  if (colours_in_use()) {
    win_color(w, 4, 3, 0, 0);
    win_color(w, 2, 3, 4, 0);
  } else {
    win_color(w, 4, 0, 7, 0);
    win_color(w, 2, 0, 7, 8);
  }
  win_open(w);
  w->text_attr = w->bar_attr;
  win_printf(w, " Overwrite file %s? [Y/N]", file_name);
  w->text_attr = w->cur_attr;
  int answer = 0;
  for (;;) {
    answer = key_get() & 0xFF;
    if (answer == key::esc || answer == 'y' || answer == 'Y' || answer == 'n' || answer == 'N')
      break;
    beep();
  }
  win_close(w);
  return answer == 'y' || answer == 'Y' ? 0 : -1;
}
