/*
 * Wraps form_run for a single field, opening a window, looping until Enter or Esc comes back, and
 * closing the window again.
 */
#include "form/prompt.h"

#include "form/field_edit.h"
#include "form/form.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"

int prompt_run(const prompt_settings& p) {
  window_record* w = win_create(p.col, p.row, 3, p.width);
  if (!w) return key::esc;
  win_title(w, p.title);
  if (colours_in_use())
    win_color(w, slot::all, cga::cyan, cga::black, 0);
  else
    win_color(w, slot::all, cga::black, cga::light_grey, 0);
  // Without this, Enter on the only field would wrap round to it and form_run would not return.
  w->form_exit_at_end = 1;
  win_open(w);
  form_clear(w);
  field_record* f = form_add_field(w, 1, 0, p.templ, p.storage, p.kind, 0, 0, 0);
  field_set_help(f, p.help_key, p.help_col, p.help_row);
  // The shared insert mode is lent to the prompt and put back after, so the form behind keeps its
  // own.
  int saved = insert_mode;
  insert_mode = *p.insert_mode;
  int k = 0;
  for (;;) {
    int id = -1;
    k = form_run(w, &id);
    if (k == key::enter || k == key::esc) break;
    beep();
  }
  *p.insert_mode = insert_mode;
  insert_mode = saved;
  win_close(w);
  help_context("", 0, 0);
  cursor_goto(0, cursor_off_row);
  return k;
}
