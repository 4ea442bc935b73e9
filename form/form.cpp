/*
 * Runs a window's form, a doubly linked list of fields that each show the caller's storage through
 * a template. form_add_field builds the list, and form_run then loops: it draws the current field
 * highlighted, lets field_edit change it, and uses the key that comes back to choose the next
 * field or end the form. The records are owned by fields_made() while the window links them by
 * plain pointers, so form_clear empties both together. form_current is shared by all forms and
 * stays set when a key such as Esc ends one.
 */
#include "form/form.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

#include "form/field_edit.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"

field_record* form_current = nullptr;

namespace {

// The fields of each window's form, owned here (the window keeps them in
// its list by their handles; closing the window clears them).
std::map<window_record*, std::vector<std::unique_ptr<field_record>>>& fields_made() {
  static std::map<window_record*, std::vector<std::unique_ptr<field_record>>> made;
  return made;
}

}  // namespace

void form_clear(window_record* win) {
  window_record* w = win_resolve(win);
  if (!w) return;
  // Done before the records are freed, since form_current may point at one of them.
  for (field_record* f = w->form_first; f; f = f->next)
    if (form_current == f) form_current = nullptr;
  fields_made().erase(w);
  w->form_first = w->form_last = nullptr;
}

field_record* form_add_field(window_record* win, int col, int row, const char* templ, char* storage,
                             int kind, int id, int group, int redraw_all) {
  win_fields_free = form_clear;
  window_record* w = win_resolve(win);
  if (!w) return nullptr;
  std::unique_ptr<field_record> owner(new (std::nothrow) field_record);
  if (!owner) return nullptr;
  field_record* f = owner.get();
  // Only the owning pointer moves when the vector grows; the record stays put, so f and the list's
  // links remain valid.
  fields_made()[w].push_back(std::move(owner));
  f->id = id;
  f->group = group;
  f->redraw_all = redraw_all;
  f->templ = templ;
  f->storage = storage;
  f->kind = kind;
  f->row = row;
  f->col = col;
  // Fields join at the end, so the order of the calls is the order Tab follows. Fields of one
  // group must be added one after another, because the group moves stop at the first neighbour
  // with another number.
  f->prev = w->form_last;
  if (w->form_last)
    w->form_last->next = f;
  else
    w->form_first = f;
  w->form_last = f;
  return f;
}

void field_set_help(field_record* field, const char* key, int col, int row) {
  if (!field) return;
  field->help_key = key;
  field->help_col = col;
  field->help_row = row;
}

// Storage advances only at a "_": "__/__/__" over "122526" paints 12/25/26. field_edit also calls
// this with both pointers moved on, to repaint from the cursor; they must then stand at matching
// places.
void form_paint(window_record* win, const char* text, const char* templ) {
  for (const char* t = templ; *t; ++t) {
    if (*t == '_') {
      if (!*text) break;  // storage always fills its template; never read past it
      win_putc(win, static_cast<unsigned char>(*text++));
    } else {
      win_putc(win, static_cast<unsigned char>(*t));
    }
  }
}

void form_draw_field(window_record* win, field_record* field) {
  win_goto(win, field->col, field->row);
  form_paint(win, field->storage, field->templ);
}

void form_draw(window_record* win) {
  window_record* w = win_resolve(win);
  if (!w) return;
  for (field_record* f = w->form_first; f; f = f->next) form_draw_field(w, f);
}

field_record* form_find(window_record* win, int id) {
  window_record* w = win_resolve(win);
  if (!w) return nullptr;
  for (field_record* f = w->form_first; f; f = f->next)
    if (f->id == id) return f;
  return nullptr;
}

// Puts blanks over the characters but keeps the terminator, so the storage still has one character
// for each "_".
void form_blank_current() {
  if (!form_current) return;
  char* s = form_current->storage;
  for (const char* t = form_current->templ; *t; ++t)
    if (*t == '_' && *s) *s++ = ' ';
}

// Left and Right are not here, as field_edit moves its cursor with them and returns them only at
// the ends of the field.
bool is_exit_key(int k) {
  switch (k) {
    case key::tab:
    case key::line_feed:
    case key::enter:
    case key::esc:
    case key::home:
    case key::up:
    case key::pgup:
    case key::end:
    case key::down:
    case key::pgdn: return true;
    default: return k >= key::f1 && k <= key::f10;
  }
}

namespace {

// F1 is left out because form_run gives it to the field's assistant and stays in the form.
bool ends_form(int k) {
  return k == key::esc || k == key::line_feed || (k >= key::f2 && k <= key::f10);
}

field_record* first_of_group(field_record* f) {
  while (f->prev && f->prev->group == f->group) f = f->prev;
  return f;
}

field_record* last_of_group(field_record* f) {
  while (f->next && f->next->group == f->group) f = f->next;
  return f;
}

}  // namespace

// On entry id names the field to start in, and an id not found means the first field. On return it
// holds the field left, or -1 when the window has no fields or Enter went past the last one with
// form_exit_at_end set.
int form_run(window_record* win, int* id) {
  window_record* w = win_resolve(win);
  if (!w || !w->form_first) {
    *id = -1;
    return key::esc;
  }
  int saved_hook = key_hook_code;
  form_draw(w);
  form_current = form_find(w, *id);
  if (!form_current) form_current = w->form_first;
  insert_cursor();
  int k = 0;
  bool ended = false;
  while (form_current && !ended) {
    field_record* f = form_current;
    help_context(f->help_key ? f->help_key : "", f->help_col, f->help_row);
    key_hook_code = f->assistant ? 0 : saved_hook;
    w->text_attr = w->bar_attr;
    form_draw_field(w, f);
    int changed = 0;
    k = field_edit(w, f, &changed);
    // A refused value leaves form_current as it was, so the same field is edited again. Esc skips
    // the check, so a bad value cannot hold the user in the form.
    if (k != key::esc && f->validator && f->validator(f->storage) != 0) continue;
    // The field was drawn in the bar colour and is drawn again in the normal one, even when
    // nothing changed.
    w->text_attr = w->cur_attr;
    if (changed && f->redraw_all)
      form_draw(w);
    else
      form_draw_field(w, f);
    switch (k) {
      case key::tab:
      case key::down:
      case key::right: form_current = f->next ? f->next : w->form_first; break;
      case key::enter:
        if (f->next)
          form_current = f->next;
        else
          form_current = w->form_exit_at_end ? nullptr : w->form_first;
        break;
      case key::up:
      case key::left: form_current = f->prev ? f->prev : w->form_last; break;
      // With groups 1 1 2 2 3, PgDn from the first field goes to the third, and from the last it
      // wraps to the first.
      case key::pgdn: {
        field_record* p = f;
        while (p && p->group == f->group) p = p->next;
        form_current = p ? p : w->form_first;
        break;
      }
      case key::pgup: {
        field_record* p = f;
        while (p && p->group == f->group) p = p->prev;
        // PgUp in the first group wraps to the last. The walk back ends on a group's last field,
        // so first_of_group is still needed: with groups 1 1 2 2, the fourth field leads to the
        // second and then the first.
        if (!p) p = w->form_last;
        form_current = first_of_group(p);
        break;
      }
      case key::home: form_current = first_of_group(f); break;
      case key::end: form_current = last_of_group(f); break;
      case key::f1:
        if (f->assistant) {
          f->assistant(f->storage);
          form_draw(w);
        }
        break;
      case key::paste_line:
        // The next pasted line goes on in the field paste_next names. Without such a field the
        // waiting text is dropped, or it would be typed into this one.
        if (field_record* n = f->paste_next > 0 ? form_find(w, f->paste_next) : nullptr) {
          form_current = n;
        } else {
          pc::bios_drop_paste();
          if (f->paste_next == paste_beep) beep();
        }
        break;
      default: ended = ends_form(k); break;
    }
  }
  key_hook_code = saved_hook;
  *id = form_current ? form_current->id : -1;
  return k;
}

void form_reset() {
  form_current = nullptr;
  insert_mode = 0;
}
