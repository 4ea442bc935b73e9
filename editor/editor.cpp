/*
 * Runs the label editor as one full-screen form whose fields have their storage in current_label
 * itself. edit_command builds the form and loops: form_run hands back a key and the current field,
 * and the key prints, clears, saves, loads or moves song lines, until Esc closes the window. Field
 * ids tie the parts together: label_form_build deals them out, edit_command turns them back into
 * song lines, and the assistants tell the sides apart by them. The field number and insert mode
 * outlive the window for the next visit.
 */
#include "editor/editor.h"

#include "editor/assistants.h"
#include "editor/label_files.h"
#include "form/field_edit.h"
#include "form/form.h"
#include "label/fields.h"
#include "label/label.h"
#include "label/text.h"
#include "options/options.h"
#include "print/printer_channel.h"
#include "screen/display.h"
#include "screen/window.h"

int editor_field_number = -1;
int editor_insert_mode = 0;
int date_a_field = 0;
int nr_a_field = 0;
int eq_a_field = 0;

// The literals are split before each F because a hex escape takes in every hex digit after it:
// \xB0F3 would be read as one character.
const char editor_hint_1[] =
    " F2-Print Lbl\xB0\xB0\xB0"
    "F3/F4-Clr Fld/All\xB0\xB0\xB0"
    "F5/F6-Ins/Del Song \xB0\xB0"
    "F7/F8-Save/Load Lbl  ";
const char editor_hint_2[] =
    " Esc-Return  \xB0\xB0\xB0\x18/\x19-Prv/Nxt Fld  \xB0\xB0\xB0"
    "PgUp/Dn-Prv/Nxt Grp\xB0\xB0"
    "Home/End-Top/Bot Grp ";
static_assert(sizeof editor_hint_1 - 1 == 78);
static_assert(sizeof editor_hint_2 - 1 == 78);

namespace {

// The same corner as the assistants' help pop-ups.
constexpr int field_help_col = 24, field_help_row = 8;

// A field's template: a place for each character, a date's with its
// slashes (as the field table's kind says).
const char* template_of(const label_field& f) {
  static const char places[] = "______________________________";
  if (f.edit_kind() == 'D') return "__/__/__";
  // The tail of one string serves every width: 4 gives its last four places. A width must not
  // exceed the string's length, or the pointer would fall before its start.
  return places + (sizeof places - 1 - static_cast<size_t>(f.width));
}

// One row of the form's table: which field of the label (its storage,
// width and kind from the field table) and where; the song lines are
// added in a loop.
struct field_spec {
  int id;
  const label_field& field;
  int col;
  int row;
  int group;
  field_assistant assistant;
  field_validator validator;
  const char* help;
  // Set only for equalisation: fields 9 and 40 share one storage, so a change made on one side has
  // to show on the other too.
  int redraw_all;
};

field_record* add(window_record* w, const field_spec& s) {
  const label_field& lf = s.field;
  field_record* f = form_add_field(w, s.col, s.row, template_of(lf), lf.in(current_label),
                                   lf.edit_kind(), s.id, s.group, s.redraw_all);
  if (!f) return nullptr;
  f->assistant = s.assistant;
  f->validator = s.validator;
  // Null for the fields with an assistant, which answers F1 itself.
  if (s.help) field_set_help(f, s.help, field_help_col, field_help_row);
  return f;
}

// Adds a side's three head fields, then a title and a count for each song line. The ids go on in
// pairs from the last head field: after 9 come 10 and 11 for the first line, 12 and 13 for the
// second. edit_command works the line out from these ids, so the two must change together.
void add_side(window_record* w, const field_spec (&head)[3], int side, int song_col, int count_col,
              int group) {
  for (const field_spec& s : head) add(w, s);
  for (int i = 0; i < song_lines; ++i) {
    int id = head[2].id + 1 + 2 * i;
    field_record* title = add(w, {id, field_of(field_kind::song, side, i), song_col, 8 + i, group,
                                  nullptr, nullptr, "song    ", 0});
    // A pasted track list: each line is the title of the next song of the
    // side; lines beyond the last song are dropped with a beep.
    if (title) title->paste_next = i + 1 < song_lines ? id + 2 : paste_beep;
    add(w, {id + 1, field_of(field_kind::count, side, i), count_col, 8 + i, group, nullptr,
            count_validator, "count   ", 0});
  }
}

void print_bar(window_record* w, int col, int row, const char* text) {
  // The text is written in text_attr, so that is lent the bar's colours and then set from cur_attr
  // again.
  w->text_attr = w->bar_attr;
  win_print_at(w, col, row, "%s", text);
  w->text_attr = w->cur_attr;
}

}  // namespace

// Draws a line with centred text across the window, over both side columns of its frame. At width
// 80 a text of 11 characters gets a pad of (78 - 11) / 2 = 33 and stands in columns 34 to 44. A
// text longer than the inner width starts at column 1 and is cut before the right edge.
void window_divider(window_record* win, int row, const char* text) {
  window_record* w = win_resolve(win);
  if (!w || !text) return;
  int screen_row = w->row + row + 1;
  auto put = [&](int rel, int ch, int attr) {
    screen_put(screen_seg, snow_wait, cell_offset(w->col + rel, screen_row), make_cell(ch, attr));
  };
  int n = 0;
  while (text[n]) ++n;
  int pad = n > w->width - 2 ? 0 : (w->width - 2 - n) / 2;
  put(0, 0xC3, w->frame_attr);
  int c = 1;
  for (; c <= pad; ++c) put(c, 0xC4, w->frame_attr);
  for (const char* p = text; *p && c < w->width - 1; ++p, ++c)
    put(c, static_cast<unsigned char>(*p), w->title_attr);
  for (; c <= w->width - 2; ++c) put(c, 0xC4, w->frame_attr);
  put(w->width - 1, 0xB4, w->frame_attr);
}

window_record* label_form_build() {
  window_record* w = win_create(0, 0, screen_rows, screen_cols);
  if (!w) return nullptr;
  win_title(w, " Rear Label ");
  if (colours_in_use()) {
    win_color(w, slot::all, cga::blue, cga::cyan, cga::bright);
    win_color(w, slot::title, cga::blue, cga::brown, cga::bright);
  } else {
    win_color(w, slot::all, cga::black, cga::light_grey, 0);
    win_color(w, slot::title, cga::black, cga::light_grey, cga::bright);
  }
  win_color(w, slot::bar, cga::light_grey, cga::black, 0);
  win_open(w);

  win_print_at(w, 2, 0, "Owner:");
  win_print_at(w, 41, 0, "Id #:");
  window_divider(w, 1, " End Label ");
  print_bar(w, 0, 2, "A");
  print_bar(w, 0, 3, "B");
  win_print_at(w, 2, 2, "Title:");
  win_print_at(w, 41, 2, "Artist:");
  win_print_at(w, 2, 3, "Title:");
  win_print_at(w, 41, 3, "Artist:");
  window_divider(w, 4, " Front Label ");
  print_bar(w, 0, 5, "A");
  print_bar(w, 39, 5, "B");
  win_print_at(w, 2, 5, "Date:");
  win_print_at(w, 41, 5, "Date:");
  win_print_at(w, 2, 6, "N/R:");
  win_print_at(w, 41, 6, "N/R:");
  win_print_at(w, 2, 7, "Eq:");
  win_print_at(w, 41, 7, "Eq:");
  for (int n = 1; n <= song_lines; ++n) {
    win_print_at(w, 0, 7 + n, "%2d", n);
    win_print_at(w, 39, 7 + n, "%2d", n);
  }

  form_clear(w);
  using k = field_kind;
  const field_spec head[] = {
      {1, field_of(k::owner), 9, 0, 0, owner_assistant, nullptr, nullptr, 0},
      {2, field_of(k::tape_id), 47, 0, 0, id_assistant, id_validator, nullptr, 0},
      {3, field_of(k::title, 0), 9, 2, 1, nullptr, nullptr, "title   ", 0},
      {4, field_of(k::artist, 0), 49, 2, 1, nullptr, nullptr, "artist  ", 0},
      {5, field_of(k::title, 1), 9, 3, 1, nullptr, nullptr, "title   ", 0},
      {6, field_of(k::artist, 1), 49, 3, 1, nullptr, nullptr, "artist  ", 0},
  };
  for (const field_spec& s : head) add(w, s);
  const field_spec side_a[3] = {
      {7, field_of(k::date, 0), 8, 5, 2, date_assistant, date_validator, nullptr, 0},
      {8, field_of(k::noise_reduction, 0), 8, 6, 2, nr_chooser, nullptr, nullptr, 0},
      {9, field_of(k::equalisation), 8, 7, 2, eq_chooser, nullptr, nullptr, 1},
  };
  add_side(w, side_a, 0, 3, 34, 2);
  // These must match the ids in side_a: the date assistant and the two choosers take any other
  // current field for side B's.
  date_a_field = 7;
  nr_a_field = 8;
  eq_a_field = 9;
  const field_spec side_b[3] = {
      {38, field_of(k::date, 1), 47, 5, 3, date_assistant, date_validator, nullptr, 0},
      {39, field_of(k::noise_reduction, 1), 47, 6, 3, nr_chooser, nullptr, nullptr, 0},
      {40, field_of(k::equalisation), 47, 7, 3, eq_chooser, nullptr, nullptr, 1},
  };
  add_side(w, side_b, 1, 42, 73, 3);
  return w;
}

void edit_command(int, int) {
  window_record* w = label_form_build();
  if (!w) {
    beep();
    return;
  }
  print_bar(w, 0, 22, editor_hint_1);
  print_bar(w, 0, 23, editor_hint_2);
  // The editor has an insert mode of its own, put in here for the visit; Esc keeps it for the next
  // one and restores the caller's.
  int saved_insert = insert_mode;
  insert_mode = editor_insert_mode;
  for (;;) {
    int k = form_run(w, &editor_field_number);
    int n = editor_field_number;
    switch (k) {
      case key::esc:
        editor_insert_mode = insert_mode;
        insert_mode = saved_insert;
        win_close(w);
        return;
      case key::f2: print_label(); break;
      case key::f3: form_blank_current(); break;
      case key::f4:
        if (!label_may_replace()) break;
        // Called while current_label still holds the old label, which label_new then clears.
        label_replacing();
        label_new();
        editor_field_number = -1;
        break;
      case key::f5:
      case key::f6: {
        auto op = k == key::f5 ? song_insert : song_delete;
        // A title and its count lead to the same line: 12 and 13 both give (n - 10) / 2 = 1. The
        // head fields belong to no song, so they beep.
        if (n >= 10 && n <= 37)
          op(current_label.songs_a, current_label.counts_a, (n - 10) / 2);
        else if (n >= 41 && n <= 68)
          op(current_label.songs_b, current_label.counts_b, (n - 41) / 2);
        else
          beep();
        break;
      }
      case key::f7: label_save(3, 5); break;
      case key::f8: label_load(3, 5); break;
      default: beep(); break;
    }
  }
}

void label_new() {
  label_clear(&current_label, 0);
  text_copy_n(current_label.owner, options.ownfill, 30);
  // Before the very first label the id is empty, which counts as blank.
  if (options.idinc == 1 && !is_blank(current_label.tape_id)) {
    set_id(current_label.tape_id, (field_number(current_label.tape_id) + 1) % 10000);
  } else {
    blank_field(current_label.tape_id, sizeof current_label.tape_id);
  }
  editor_field_number = -1;
  // Comes after the owner and id are filled in, so that these do not count as changes by the user.
  label_mark_unchanged();
  label_set_origin("");
}

// The side A field ids are left out, as label_form_build sets them on each build.
void editor_reset() {
  editor_field_number = -1;
  editor_insert_mode = 0;
  nr_choice = 1;
  eq_choice = 1;
}
