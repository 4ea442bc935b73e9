// The label record and its operations.
#include "form/field_edit.h"
#include "label/checks.h"
#include "label/label.h"
#include "label/text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "editor/editor.h"
#include "options/options.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Every field of a label at exactly its width.
void expect_full_width(const label_record& l) {
  // Fields are padded with blanks and end in a zero right after their width. An exact strlen
  // therefore catches both a zero too early, as in a tape id of "12", and a terminator that was
  // overwritten.
  EXPECT_EQ(std::strlen(l.owner), 30u);
  EXPECT_EQ(std::strlen(l.tape_id), 4u);
  EXPECT_EQ(std::strlen(l.eq), 10u);
  EXPECT_EQ(std::strlen(l.title_a), 30u);
  EXPECT_EQ(std::strlen(l.title_b), 30u);
  EXPECT_EQ(std::strlen(l.artist_a), 28u);
  EXPECT_EQ(std::strlen(l.artist_b), 28u);
  EXPECT_EQ(std::strlen(l.date_a), 6u);
  EXPECT_EQ(std::strlen(l.date_b), 6u);
  EXPECT_EQ(std::strlen(l.nr_a), 10u);
  EXPECT_EQ(std::strlen(l.nr_b), 10u);
  for (int i = 0; i < song_lines; ++i) {
    EXPECT_EQ(std::strlen(l.songs_a[i]), 30u);
    EXPECT_EQ(std::strlen(l.songs_b[i]), 30u);
    EXPECT_EQ(std::strlen(l.counts_a[i]), 4u);
    EXPECT_EQ(std::strlen(l.counts_b[i]), 4u);
  }
}

TEST(Label, FirstNewLabelIsBlankWithTheOwnerFill) {
  // With no earlier id to count on from, both settings must give a blank one.
  for (int idinc : {0, 1}) {
    program p;
    options.idinc = static_cast<int16_t>(idinc);
    // Copies the 30 characters only and leaves the option's terminator where it is.
    std::memcpy(options.ownfill, "Pat Doe                       ", 30);
    label_new();
    expect_full_width(current_label);
    EXPECT_STREQ(current_label.owner, "Pat Doe                       ");
    EXPECT_STREQ(current_label.tape_id, "    ");
    EXPECT_EQ(editor_field_number, -1);
  }
}

TEST(Label, NewLabelIdIncrement) {
  struct id_case {
    int idinc;
    const char* before;
    const char* after;
  };
  // With idinc on, the id goes up by one as four digits: 9999 wraps to 0000 and " 12 " becomes
  // 0013, while a blank id stays blank. With it off, the id is cleared.
  const id_case cases[] = {
      {1, "9999", "0000"}, {1, "0041", "0042"}, {1, "    ", "    "}, {1, "0007", "0008"},
      {1, " 12 ", "0013"}, {0, "0041", "    "}, {0, "    ", "    "},
  };
  for (const id_case& c : cases) {
    program p;
    options.idinc = static_cast<int16_t>(c.idinc);
    // Starts each case from a complete blank label, so that set_field below changes only the
    // fields it names.
    label_new();
    set_field(current_label.tape_id, c.before);
    set_field(current_label.title_a, "Something");
    // Any value other than -1 would do; it shows that label_new resets the field number.
    editor_field_number = 12;
    label_new();
    EXPECT_STREQ(current_label.tape_id, c.after) << c.before << " idinc " << c.idinc;
    // Thirty leading blanks are the whole width of the title, so nothing of "Something" is left.
    EXPECT_TRUE(std::strspn(current_label.title_a, " ") == 30);
    EXPECT_STREQ(current_label.owner, std::string(30, ' ').c_str());
    EXPECT_EQ(editor_field_number, -1);
    expect_full_width(current_label);
  }
}

TEST(Label, ClearKeepsTheIdUnlessAskedAndCopyTakesEverything) {
  program p;
  label_record l;
  label_clear(&l, 1);
  set_field(l.tape_id, "1234");
  set_field(l.owner, "me");
  // With 0 the tape id survives while the owner is blanked; with 1, as used further down, the id
  // goes too.
  label_clear(&l, 0);
  EXPECT_STREQ(l.tape_id, "1234");
  EXPECT_EQ(std::strspn(l.owner, " "), 30u);
  label_record copy;
  label_clear(&copy, 1);
  set_field(l.songs_b[13], "last");
  label_copy(&l, &copy);
  // Before the copy the two differed near both ends, l by its id and copy by the last song line of
  // side B, so equality here means the whole record was taken.
  EXPECT_EQ(std::memcmp(&l, &copy, sizeof l), 0);
  label_clear(&l, 1);
  EXPECT_STREQ(l.tape_id, "    ");
  expect_full_width(l);
}

// Song lines numbered by their first letter so moves are easy to read.
void number_songs(label_record& l) {
  // Song 0 becomes A with count 0001 and song 13 becomes N with 0014. The buffers have room for
  // the terminator, which is copied along with the text.
  for (int i = 0; i < song_lines; ++i) {
    char title[31];
    std::snprintf(title, sizeof title, "%-30c", 'A' + i);
    std::memcpy(l.songs_a[i], title, 31);
    char count[5];
    std::snprintf(count, sizeof count, "%04d", i + 1);
    std::memcpy(l.counts_a[i], count, 5);
  }
}

std::string songs(const label_record& l) {
  std::string s;
  // Reduces each line to its first letter, with a dot for a blank one, so a whole side reads as 14
  // characters.
  for (int i = 0; i < song_lines; ++i) s += l.songs_a[i][0] == ' ' ? '.' : l.songs_a[i][0];
  return s;
}

std::string counts(const label_record& l) {
  std::string s;
  for (int i = 0; i < song_lines; ++i) s += std::string(l.counts_a[i]) + " ";
  return s;
}

TEST(Label, SongInsertAndDeleteMoveTitlesWithTheirCounts) {
  struct song_case {
    bool insert;
    int k;
    const char* songs;
  };
  // An insert at 2 moves C and the rest down one line, and N drops off the end. A delete at 2
  // moves D and the rest up and leaves the last line blank. At 13 both come to the same: N is gone
  // and nothing else moves.
  const song_case cases[] = {
      {true, 0, ".ABCDEFGHIJKLM"},  {true, 2, "AB.CDEFGHIJKLM"},  {true, 13, "ABCDEFGHIJKLM."},
      {false, 0, "BCDEFGHIJKLMN."}, {false, 2, "ABDEFGHIJKLMN."}, {false, 13, "ABCDEFGHIJKLM."},
  };
  for (const song_case& c : cases) {
    program p;
    label_clear(&current_label, 1);
    number_songs(current_label);
    if (c.insert)
      song_insert(current_label.songs_a, current_label.counts_a, c.k);
    else
      song_delete(current_label.songs_a, current_label.counts_a, c.k);
    EXPECT_EQ(songs(current_label), c.songs) << (c.insert ? "insert " : "delete ") << c.k;
    // Each count still belongs to its title (A is 0001, B 0002 ...).
    for (int i = 0; i < song_lines; ++i) {
      // The expected count is worked out from the title now on the line, so it holds wherever the
      // song moved: C needs 0003, J needs 0010, and a blank title needs a blank count.
      char t = current_label.songs_a[i][0];
      std::string want =
          t == ' ' ? "    "
                   : (std::string(t - 'A' + 1 < 10 ? "000" : "00") + std::to_string(t - 'A' + 1));
      EXPECT_EQ(std::string(current_label.counts_a[i]), want) << counts(current_label);
    }
    expect_full_width(current_label);
  }
}

}  // namespace

namespace {

// The checks as answers with no screen: what the editor's boxes and
// import's --set both go by. A check leaves the form's month table alone.
TEST(FieldChecks, AnswersWithNoScreen) {
  // Dates are month, day, year. February 29 is valid in 88, a leap year, and not in 89; month 13
  // and day 00 are no such day. A blank among the digits, or a date only partly filled in, is
  // not_digits, while six blanks are a verdict of their own.
  struct date_row {
    const char* text;
    date_verdict verdict;
  } dates[] = {
      {"      ", date_verdict::blank},       {"022988", date_verdict::valid},
      {"022989", date_verdict::no_such_day}, {"123199", date_verdict::valid},
      {"133199", date_verdict::no_such_day}, {"120099", date_verdict::no_such_day},
      {"12 599", date_verdict::not_digits},  {"1225  ", date_verdict::not_digits},
  };
  int before[12];
  // The 1988 row needs a February of 29 days, so the table is compared afterwards to show that the
  // check left no such change behind.
  std::memcpy(before, month_days, sizeof before);
  for (const date_row& r : dates) EXPECT_EQ(date_valid(r.text), r.verdict) << r.text;
  EXPECT_EQ(std::memcmp(before, month_days, sizeof before), 0);

  EXPECT_TRUE(digits_or_blank("    ", 4));
  EXPECT_TRUE(digits_or_blank("0042", 4));
  // Four blanks or four digits pass, but not a mixture, even if the blank is only in the middle.
  EXPECT_FALSE(digits_or_blank("00 2", 4));
  EXPECT_FALSE(digits_or_blank("4x  ", 4));

  std::string all;
  // Letter case is ignored in the search, and the answer comes back in the list's own spelling.
  // The choices are also collected in all, separated by commas, as the next line shows.
  EXPECT_EQ(pick_list_choice("dolby b", nr_lines, nr_line_count, all), "Dolby B");
  EXPECT_EQ(all, "Dolby A, Dolby B, Dolby C, Dolby HX, DBX, None, Unknown");
  all.clear();
  // A text that is not in the list gives an empty answer.
  EXPECT_EQ(pick_list_choice("Dolby S", nr_lines, nr_line_count, all), "");
  all.clear();
  EXPECT_EQ(pick_list_choice("120 USEC", eq_lines, eq_line_count, all), "120 uSec");
}

}  // namespace
