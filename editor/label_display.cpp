/*
 * Shows the current label as a form with a prompt on row 23, and closes it on the next key.
 */
#include "editor/label_display.h"

#include <cstring>

#include "editor/editor.h"
#include "form/form.h"
#include "label/text.h"
#include "screen/display.h"
#include "screen/window.h"

void label_display() {
  char shade[79];
  std::memset(shade, ' ', 78);
  shade[78] = '\0';
  char_replace(shade, ' ', static_cast<char>(0xB0));
  window_record* w = label_form_build();
  if (!w) return;
  form_draw(w);
  // Only row 23 is drawn in the bar colour.
  w->text_attr = w->bar_attr;
  win_print_at(w, 0, 23, "%s", shade);
  win_print_centred(w, 23, " Press Any Key To Continue ");
  w->text_attr = w->cur_attr;
  cursor_goto(0, cursor_off_row);
  key_get();
  win_close(w);
}
