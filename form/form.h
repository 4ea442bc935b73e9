// Forms: lists of editable fields in a window, and moving between them.
#pragma once

struct window_record;

using field_assistant = void (*)(char* storage);
using field_validator = int (*)(char* storage);

struct field_record {
  int id = 0;
  int group = 0;
  int redraw_all = 0;
  // The field's template ("template" itself is a C++ keyword): every "_"
  // stands for one character of storage, anything else is shown as it is.
  const char* templ = nullptr;
  char* storage = nullptr;
  int kind = 'a';
  int row = 0;
  int col = 0;
  field_assistant assistant = nullptr;
  const char* help_key = nullptr;
  int help_col = 0;
  int help_row = 0;
  field_validator validator = nullptr;
  // Where the next line of a paste goes: the id of that field, 0 when the
  // rest of a paste is dropped, paste_beep when it is dropped with a beep.
  int paste_next = 0;
  field_record* next = nullptr;
  field_record* prev = nullptr;
};

inline constexpr int paste_beep = -1;

extern field_record* form_current;

void form_clear(window_record* win);
field_record* form_add_field(window_record* win, int col, int row, const char* templ, char* storage,
                             int kind, int id, int group, int redraw_all);
void field_set_help(field_record* field, const char* key, int col, int row);
void form_paint(window_record* win, const char* text, const char* templ);
void form_draw_field(window_record* win, field_record* field);
void form_draw(window_record* win);
field_record* form_find(window_record* win, int id);
void form_blank_current();
bool is_exit_key(int key);
int form_run(window_record* win, int* id);

// No form running, overwrite mode: the state at start-up.
void form_reset();
