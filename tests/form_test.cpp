// The form engine and the field line editor on a small test form.
#include "form/form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "form/field_edit.h"
#include "screen/display.h"
#include "screen/message.h"
#include "screen/window.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Twelve four-place fields in three groups of four, in rows.
struct test_form {
  window_record* w = nullptr;
  // Indexed by field id, 1 to 12, hence thirteen rows; each has four places and a terminator. The
  // form edits these buffers in place, so they must live as long as the form is used.
  char storage[13][5] = {};

  explicit test_form(int exit_at_end = 0) {
    w = win_create(0, 0, 15, 40);
    win_open(w);
    w->form_exit_at_end = exit_at_end;
    for (int id = 1; id <= 12; ++id) {
      std::strcpy(storage[id], "    ");
      // Field `id` stands in row `id - 1`, and the group is (id - 1) / 4: ids 1 to 4 are group 0,
      // 5 to 8 group 1, 9 to 12 group 2.
      form_add_field(w, 2, id - 1, "____", storage[id], 'a', id, (id - 1) / 4, 0);
    }
  }
};

// `start` is the field asked for, `end` the one that was current when the form ended, and `key`
// the key that ended it.
struct nav_case {
  int start;
  const char* keys;
  int end;
  int key;
};

// Most scripts finish with F2 or F3 because moving keys don't end the form. PgDn and PgUp go to
// the first field of the next or previous group and wrap: PgUp from 10 gives 5, and from 1 gives
// 9. Typing four letters in field 5 fills it and moves on to 6. An id that no field has, such as
// -1 or 99, starts at the first field.
TEST(FormRun, NavigationTable) {
  const nav_case cases[] = {
      {1, "Tab F2", 2, key::f2},
      {12, "Tab F2", 1, key::f2},
      {3, "Down F2", 4, key::f2},
      {12, "Down F2", 1, key::f2},
      {1, "Up F2", 12, key::f2},
      {5, "Up F2", 4, key::f2},
      {5, "Left F2", 4, key::f2},
      {5, "\"abcd\" F2", 6, key::f2},
      {5, "Right Right Right Right F3", 6, key::f3},
      {12, "Enter F2", 1, key::f2},
      {4, "Enter F2", 5, key::f2},
      {5, "PgDn F2", 9, key::f2},
      {9, "PgDn F2", 1, key::f2},
      {1, "PgUp F2", 9, key::f2},
      {6, "PgUp F2", 1, key::f2},
      {10, "PgUp F2", 5, key::f2},
      {7, "Home F2", 5, key::f2},
      {5, "Home F2", 5, key::f2},
      {6, "End F2", 8, key::f2},
      {8, "End F2", 8, key::f2},
      {3, "Esc", 3, key::esc},
      {3, "CtrlEnter", 3, key::line_feed},
      {3, "F10", 3, key::f10},
      {7, "F1 F2", 7, key::f2},
      {-1, "F2", 1, key::f2},
      {99, "F2", 1, key::f2},
  };
  for (const nav_case& c : cases) {
    program p(c.keys);
    test_form f;
    // `id` works both ways: it picks the starting field and then receives the field where the form
    // ended.
    int id = c.start;
    int k = 0;
    EXPECT_TRUE(p.run([&] { k = form_run(f.w, &id); })) << c.keys;
    EXPECT_EQ(id, c.end) << "from " << c.start << ": " << c.keys;
    EXPECT_EQ(k, c.key) << "from " << c.start << ": " << c.keys;
  }
}

TEST(FormRun, EnterOnTheLastFieldEndsAFormThatSaysSo) {
  program p("Enter");
  // With the flag set, Enter on field 12 ends the form and the id comes back as -1; in the table
  // above, without the flag, the same key wraps to field 1.
  test_form f(1);
  int id = 12;
  int k = 0;
  EXPECT_TRUE(p.run([&] { k = form_run(f.w, &id); }));
  EXPECT_EQ(k, key::enter);
  EXPECT_EQ(id, -1);
}

TEST(FormRun, OneFieldFormWrapsOntoItself) {
  // The fourth letter fills the field and moves on, and Tab moves on again; with one field, both
  // must come back to it rather than run off the list.
  program p("\"abcd\" Tab F2");
  window_record* w = win_create(0, 0, 3, 20);
  win_open(w);
  char s[5] = "    ";
  form_add_field(w, 1, 0, "____", s, 'a', 0, 0, 0);
  int id = -1, k = 0;
  p.run([&] { k = form_run(w, &id); });
  EXPECT_EQ(k, key::f2);
  EXPECT_EQ(id, 0);
  EXPECT_STREQ(s, "abcd");
}

// The counter is shared by the tests that use `refuse_x`, so each one sets it to 0 before its run.
// Any result other than 0 refuses the field.
int validator_calls = 0;
int refuse_x(char* s) {
  ++validator_calls;
  return s[0] == 'x' ? -1 : 0;
}

TEST(FormRun, RefusingValidatorKeepsTheFieldAndDropsTheKey) {
  // Tab and the first F2 are refused and dropped, and editing starts again at the first place.
  // That is why Del removes the x there and the second F2 goes through.
  program p("\"x\" Tab F2 Del F2");
  test_form f;
  form_find(f.w, 1)->validator = refuse_x;
  validator_calls = 0;
  int id = 1, k = 0;
  p.run([&] { k = form_run(f.w, &id); });
  EXPECT_EQ(k, key::f2);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(validator_calls, 3);  // Tab and the first F2 refused, then accepted
}

TEST(FormRun, EscSkipsTheValidatorAndKeepsTheText) {
  program p("\"x\" Esc");
  test_form f;
  form_find(f.w, 1)->validator = refuse_x;
  // Esc leaves without asking the validator, so the count must still be 0 and the refused text
  // stays in the field.
  validator_calls = 0;
  int id = 1, k = 0;
  p.run([&] { k = form_run(f.w, &id); });
  EXPECT_EQ(k, key::esc);
  EXPECT_EQ(validator_calls, 0);
  EXPECT_STREQ(f.storage[1], "x   ");
}

// Does what an assistant may do: change the field's text and move the form to another field. It
// also notes the hook code in force while it runs.
int hook_seen = -1;
void move_on_assistant(char* s) {
  hook_seen = key_hook_code;
  s[0] = 'A';
  form_current = form_current->next;
}

TEST(FormRun, F1RunsTheAssistantWithTheHelpHookOff) {
  program p("F1 F2");
  test_form f;
  key_hook_code = 187;
  form_find(f.w, 3)->assistant = move_on_assistant;
  int id = 3, k = 0;
  p.run([&] { k = form_run(f.w, &id); });
  EXPECT_EQ(hook_seen, 0);
  EXPECT_EQ(key_hook_code, 187);  // put back when the form ends
  // The form goes on from the field that the assistant made current, so it ends on 4 though it
  // began on 3.
  EXPECT_EQ(id, 4);
  EXPECT_STREQ(f.storage[3], "A   ");
  // The text written straight into the storage must be drawn too. Field 3 stands at column 2, row
  // 2 of the form, and the window border adds one to each.
  EXPECT_EQ(live_text(3, 3, 4), "A   ");
}

// Both fields use one buffer, so what is typed in the first must also show in the row of the
// second.
TEST(FormRun, SharedStorageRedrawsEveryField) {
  program p("\"EQ\" Tab F2");
  window_record* w = win_create(0, 0, 5, 30);
  win_open(w);
  char shared[5] = "    ";
  form_add_field(w, 1, 0, "____", shared, 'a', 1, 0, 1);
  form_add_field(w, 1, 1, "____", shared, 'a', 2, 0, 1);
  int id = 1;
  p.run([&] { form_run(w, &id); });
  EXPECT_EQ(live_text(2, 1, 4), "EQ  ");
  EXPECT_EQ(live_text(2, 2, 4), "EQ  ");
}

TEST(FormRun, CurrentFieldInTheBarColour) {
  // With no keys in the script the run stops while the form waits, which leaves the current field
  // highlighted for the checks.
  program p;
  test_form f;
  f.w->bar_attr = 0x70;
  int id = 2;
  p.run([&] { form_run(f.w, &id); });
  EXPECT_EQ(live_attrs(3, 2, 4), "70707070");
  EXPECT_EQ(live_attrs(3, 1, 4), "0F0F0F0F");
}

// The field editor on one field.
struct edit_case {
  const char* name;
  int kind;
  const char* templ;
  const char* before;
  const char* keys;
  int insert;
  const char* after;
  int key;
  int beeps = -1;  // -1: not counted
};

// In "insert shifts right" X pushes ABC along and the C falls off the end, giving XAB. In "numbers
// only" the x is refused and 12 is filled up to 0012 when F2 leaves the field. Filling the last
// place returns the same key as Right, so the form moves on.
TEST(FieldEdit, Cases) {
  const edit_case cases[] = {
      {"backspace at first position", 'a', "____", "ABCD", "Backspace F2", 0, "ABCD", key::f2},
      {"left at first position", 'a', "____", "ABCD", "Left", 0, "ABCD", key::left},
      {"typing the last place moves on", 'a', "____", "    ", "\"wxyz\"", 0, "wxyz", key::right},
      {"right off the end stores nothing", 'a', "____", "ABCD", "Right Right Right Right", 0,
       "ABCD", key::right},
      {"del on the last place", 'a', "____", "ABCD", "Right Right Right Del F2", 0, "ABC ",
       key::f2},
      {"del in the middle", 'a', "____", "ABCD", "Right Del F2", 0, "ACD ", key::f2},
      {"backspace in the middle", 'a', "____", "ABCD", "Right Right Backspace F2", 0, "ACD ",
       key::f2},
      {"insert shifts right", 'a', "___", "ABC", "\"X\" F2", 1, "XAB", key::f2},
      {"overwrite", 'a', "___", "ABC", "\"X\" F2", 0, "XBC", key::f2},
      {"kind A makes capitals", 'A', "____", "    ", "\"ab\" F2", 0, "AB  ", key::f2},
      {"kind a keeps small letters", 'a', "____", "    ", "\"ab\" F2", 0, "ab  ", key::f2},
      {"high characters are accepted", 'a', "____", "    ", "Code:130 F2", 0, "\x82   ", key::f2},
      {"numbers only", 'Z', "____", "    ", "\"1x2\" F2", 0, "0012", key::f2},
      {"zero fill on leaving", 'Z', "____", "    ", "\"12\" Tab", 0, "0012", key::tab},
      {"blank number stays blank", 'Z', "____", "    ", "Tab", 0, "    ", key::tab},
      {"esc keeps the number as typed", 'Z', "____", "    ", "\"12\" Esc", 0, "12  ", key::esc},
      {"date jumps the slashes", 'D', "__/__/__", "      ", "\"122588\"", 0, "122588", key::right},
      {"partly typed date is refused", 'D', "__/__/__", "      ", "\"1225\" Tab", 0, "1225  ", -1},
      {"five digits are refused", 'D', "__/__/__", "      ", "\"12258\" Tab", 0, "12258 ", -1},
      {"control bytes are refused", 'a', "____", "    ", "Code:26 Code:12 Code:127 \"x\" F2", 0,
       "x   ", key::f2, 3},
      {"control bytes in a number field", 'Z', "____", "    ", "Code:19 \"1\" Tab", 0, "0001",
       key::tab},
      {"storage cut short is padded", 'a', "____", "AB", "Right Right \"c\" F2", 0, "ABc ",
       key::f2},
      {"empty storage is padded, not looped on", 'a', "___", "", "\"q\" F2", 0, "q  ", key::f2},
      {"rejected date", 'D', "__/__/__", "      ", "\"113188\"", 0, "113188", -1},
      {"esc skips the date check", 'D', "__/__/__", "      ", "\"99\" Esc", 0, "99    ", key::esc},
  };
  for (const edit_case& c : cases) {
    program p(c.keys);
    window_record* w = win_create(0, 0, 3, 30);
    win_open(w);
    char s[16];
    std::strcpy(s, c.before);
    field_record* f = form_add_field(w, 1, 0, c.templ, s, c.kind, 1, 0, 0);
    // The mode is a global that the Insert key changes, so each case sets it before it starts.
    insert_mode = c.insert;
    int changed = 0, k = 0;
    EXPECT_TRUE(p.run([&] { k = field_edit(w, f, &changed); })) << c.name;
    EXPECT_STREQ(s, c.after) << c.name;
    EXPECT_EQ(k, c.key) << c.name;
    if (c.beeps >= 0) {
      EXPECT_EQ(p.beeps(), c.beeps) << c.name;
    }
  }
}

TEST(FieldEdit, NonDigitShowsABoxUntilTheNextKey) {
  program p("\"x\"");
  window_record* w = win_create(0, 0, 3, 30);
  win_open(w);
  char s[5] = "    ";
  field_record* f = form_add_field(w, 1, 0, "____", s, 'Z', 1, 0, 0);
  int changed = 0;
  // The script ends after the refused x, so the run stops with the box still open; `changed` stays
  // 0 because nothing was stored.
  p.run([&] { field_edit(w, f, &changed); });
  EXPECT_EQ(p.beeps(), 1);
  EXPECT_EQ(live_text(51, 20, 14), " Numbers only ");
  EXPECT_EQ(changed, 0);
  p.add_keys("\"5\"");
  // A new call starts again at the first place. Its first key takes the box away, and the screen
  // under it comes back, before the 5 is stored.
  p.run([&] { field_edit(w, f, &changed); });
  EXPECT_EQ(open_error_box, nullptr);
  EXPECT_EQ(live_text(51, 20, 14), std::string(14, ' '));
  // No zeros are filled in yet, since the field has not been left.
  EXPECT_STREQ(s, "5   ");
  EXPECT_EQ(changed, 1);
}

TEST(FieldEdit, DateShowsWithItsSlashesAndTheInsertKeyChangesTheCursor) {
  program p("Ins \"12\"");
  window_record* w = win_create(0, 0, 3, 30);
  win_open(w);
  char s[7] = "      ";
  field_record* f = form_add_field(w, 1, 0, "__/__/__", s, 'D', 1, 0, 0);
  insert_mode = 0;
  int changed = 0;
  p.run([&] { field_edit(w, f, &changed); });
  EXPECT_EQ(insert_mode, 1);
  EXPECT_EQ(live_text(2, 1, 8), "12/  /  ");
  int col = 0, row = 0;
  // The field starts at screen column 2: the digits take 2 and 3, the slash 4, so the next digit
  // goes to 5.
  cursor_where(&col, &row);
  EXPECT_EQ(col, 5);  // past the slash
}

// Dates are six digits, month, day and year. A blank date passes and a partly filled one doesn't.
// 29 February passes in 88 but not in 87, and year 00 counts as a leap year.
TEST(DateCheck, Calendar) {
  struct date_case {
    const char* text;
    int result;
  };
  const date_case cases[] = {
      {"022988", 0},  {"022987", -1}, {"000000", -1}, {"123188", 0},  {"113188", -1},
      {"      ", 0},  {"1225  ", -1}, {"022900", 0},  {"130188", -1}, {"043188", -1},
      {"12    ", -1}, {"0101  ", -1}, {"12258 ", -1}, {" 12258", -1}, {"12/258", -1},
  };
  for (const date_case& c : cases) {
    program p;
    // Called without `run`, as the check only opens its message and doesn't wait for a key.
    EXPECT_EQ(date_check(c.text), c.result) << c.text;
    EXPECT_EQ(open_error_box != nullptr, c.result != 0) << c.text;
    if (c.result) {
      EXPECT_EQ(live_text(51, 20, 14), " Invalid date ");
    }
    // Closed after each row, or the box of a refused date would still be open when the next row is
    // checked.
    msg_error_close();
  }
}

TEST(FormTools, ExitKeysAndBlanking) {
  for (int k : {9, 10, 13, 27, 187, 190, 196, 199, 200, 201, 207, 208, 209})
    EXPECT_TRUE(is_exit_key(k)) << k;
  for (int k : {203, 205, 210, 211, 8, 97, 0, 186, 197}) EXPECT_FALSE(is_exit_key(k)) << k;
  program p;
  test_form f;
  std::strcpy(f.storage[2], "abcd");
  // No form is running here, so the current field has to be set by hand before it can be blanked.
  form_current = form_find(f.w, 2);
  form_blank_current();
  EXPECT_STREQ(f.storage[2], "    ");
  EXPECT_EQ(form_find(f.w, 13), nullptr);
  // Clearing empties the field list at both ends but leaves the window, which is still read
  // afterwards.
  form_clear(f.w);
  EXPECT_EQ(f.w->form_first, nullptr);
  EXPECT_EQ(f.w->form_last, nullptr);
}

}  // namespace
