// The label editor: the whole insert as one full-screen form.
#pragma once

struct window_record;

extern int editor_field_number;
extern int editor_insert_mode;
extern int date_a_field;
extern int nr_a_field;
extern int eq_a_field;

void edit_command(int item, int line);
// A new blank label: the owner filled in and the id moved on as the options
// say; the editor starts again on its first field.
void label_new();
window_record* label_form_build();
void window_divider(window_record* win, int row, const char* text);

// The two hint lines at the foot of the editor (78 characters each).
extern const char editor_hint_1[];
extern const char editor_hint_2[];

// The editor and its assistants as at start-up.
void editor_reset();
