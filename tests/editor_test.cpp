// The label editor, its assistants and validators, and View > Display.
#include <gtest/gtest.h>

#include <cstring>

#include "label/label.h"
#include "platform/cp437.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A row of the label window: frame lines at both ends, texts placed at
// inside columns.
std::string row(std::vector<std::pair<int, std::string>> texts) {
  // The window is 80 cells wide with 78 inside the frame, so inside column 9 is screen column 10.
  // A text must end by inside column 77, as nothing here stops it from writing past the string.
  std::u32string inside(78, U' ');
  for (auto& [col, text] : texts) {
    std::u32string t;
    // There is no step in the loop header because next_utf8 moves i on itself. Going through code
    // points gives a box character of several bytes one cell, as on the screen.
    for (size_t i = 0; i < text.size();) t += pc::next_utf8(text, i);
    for (size_t i = 0; i < t.size(); ++i) inside[static_cast<size_t>(col) + i] = t[i];
  }
  std::string out = "│";
  for (char32_t c : inside) pc::append_utf8(out, c);
  return out + "│";
}

// An odd number of spare cells puts the extra line on the right: " Front Label " is 13 wide,
// leaving 65, so 32 lines go before it and 33 after. The width is taken in bytes, so the text must
// be plain ASCII.
std::string divider(const std::string& text) {
  int pad = (78 - static_cast<int>(text.size())) / 2;
  return "├" + repeat("─", pad) + text + repeat("─", 78 - pad - static_cast<int>(text.size())) +
         "┤";
}

const std::string hint_1 =
    " F2-Print Lbl░░░F3/F4-Clr Fld/All░░░F5/F6-Ins/Del Song ░░F7/F8-Save/Load Lbl  ";
const std::string hint_2 =
    " Esc-Return  ░░░↑/↓-Prv/Nxt Fld  ░░░PgUp/Dn-Prv/Nxt Grp░░Home/End-Top/Bot Grp ";

// The index is the screen row: nine heading rows (0 to 8), fourteen song lines (9 to 22) and two
// hint rows make 25. Song line n is therefore on row 8 + n, which song() below relies on.
std::vector<std::string> blank_editor_rows() {
  std::vector<std::string> rows = {
      "┌" + repeat("─", 33) + " Rear Label " + repeat("─", 33) + "┐",
      row({{2, "Owner:"}, {41, "Id #:"}}),
      divider(" End Label "),
      row({{0, "A"}, {2, "Title:"}, {41, "Artist:"}}),
      row({{0, "B"}, {2, "Title:"}, {41, "Artist:"}}),
      divider(" Front Label "),
      row({{0, "A"}, {2, "Date:"}, {8, "  /  /  "}, {39, "B"}, {41, "Date:"}, {47, "  /  /  "}}),
      row({{2, "N/R:"}, {41, "N/R:"}}),
      row({{2, "Eq:"}, {41, "Eq:"}}),
  };
  for (int n = 1; n <= 14; ++n) {
    char num[4];
    std::snprintf(num, sizeof num, "%2d", n);
    rows.push_back(row({{0, num}, {39, num}}));
  }
  // The hints already fill the 78 inside cells, so they are framed directly and not passed through
  // row().
  rows.push_back("│" + hint_1 + "│");
  rows.push_back("└" + hint_2 + "┘");
  return rows;
}

// The keys that lead from program start to the editor with a blank label. It ends in a space so
// that a test can append its own keys.
const std::string to_editor = "Esc Right Right Enter ";

TEST(Editor, BlankLabelScreen) {
  sandbox box;
  screen_dump d = box.run(to_editor, {"--attrs"});
  std::vector<std::string> want = blank_editor_rows();
  for (int r = 0; r < 25; ++r)
    EXPECT_EQ(d.rows[static_cast<size_t>(r)], want[static_cast<size_t>(r)]) << "row " << r;
  // The dividers: a tee, 33 lines, the text, 34 lines, a tee.
  EXPECT_EQ(d.rows[2], "├" + repeat("─", 33) + " End Label " + repeat("─", 34) + "┤");
  // 1B is the frame and 1E the heading: the corner and 33 lines make 34 cells, " Rear Label "
  // makes 12, and the other side makes 34 again.
  EXPECT_EQ(d.attr_text(0, 0, 80), repeat("1B", 34) + repeat("1E", 12) + repeat("1B", 34));
  EXPECT_EQ(d.attr_text(0, 2, 80), repeat("1B", 34) + repeat("1E", 11) + repeat("1B", 35));
  EXPECT_EQ(d.attr_text(0, 3, 3), "1B701B");
  EXPECT_EQ(d.attr_text(39, 6, 3), "1B701B");
  EXPECT_EQ(d.attr_text(0, 23, 80), "1B" + repeat("70", 78) + "1B");
  EXPECT_EQ(d.attr_text(0, 24, 80), "1B" + repeat("70", 78) + "1B");
  // The owner field is current: drawn in the bar colour.
  EXPECT_EQ(d.attr_text(9, 1, 32), "1B" + repeat("70", 30) + "1B");
  // In monochrome the frame is 07 and the heading the brighter 0F, while the side letters keep the
  // reversed 70 they have in colour.
  screen_dump m = box.run(to_editor, {"--attrs", "--mono"});
  EXPECT_EQ(m.attr_text(0, 0, 80), repeat("07", 34) + repeat("0F", 12) + repeat("07", 34));
  EXPECT_EQ(m.attr_text(0, 3, 3), "077007");
}

label_record filled_label() {
  label_record l = example_label();
  const char* titles[] = {"One", "Two", "Three", "Four", "Five"};
  for (int i = 0; i < 5; ++i) {
    set_field(l.songs_a[i], titles[i]);
    char count[5];
    std::snprintf(count, sizeof count, "%04d", 100 * (i + 1));
    set_field(l.counts_a[i], count);
  }
  for (int i = 0; i < 14; ++i) {
    // 30 is the width of a title and 4 that of a count; both buffers here have one more byte for
    // the NUL.
    char title[31];
    std::snprintf(title, sizeof title, "B%d", i + 1);
    set_field(l.songs_b[i], title);
    char count[5];
    std::snprintf(count, sizeof count, "%04d", 2000 + i);
    set_field(l.counts_b[i], count);
  }
  return l;
}

// Loads a label through File > Load, then opens the editor.
const std::string load_then_edit = "Esc Right Down Down Enter \"in.lbl\" Enter Esc Right Enter ";

// The file is written as IN.LBL while the scripts type in.lbl, so the tests also depend on the
// program finding a name typed in small letters. The caller's own sandbox is returned and must
// outlive the reference.
sandbox& with_label(sandbox& box, const label_record& l) {
  box.write("IN.LBL", label_file_text(l));
  return box;
}

TEST(Editor, FilledLabelScreen) {
  sandbox box;
  with_label(box, filled_label());
  screen_dump d = box.run(load_then_edit);
  EXPECT_EQ(d.rows[1], row({{2, "Owner:"}, {9, "Pat Doe"}, {41, "Id #:"}, {47, "0042"}}));
  EXPECT_EQ(
      d.rows[3],
      row({{0, "A"}, {2, "Title:"}, {9, "Blue Train"}, {41, "Artist:"}, {49, "The Quartet"}}));
  EXPECT_EQ(
      d.rows[6],
      row({{0, "A"}, {2, "Date:"}, {8, "03/15/88"}, {39, "B"}, {41, "Date:"}, {47, "  /  /  "}}));
  EXPECT_EQ(d.rows[7], row({{2, "N/R:"}, {8, "Dolby B"}, {41, "N/R:"}, {47, "DBX"}}));
  EXPECT_EQ(d.rows[8], row({{2, "Eq:"}, {8, "70 uSec"}, {41, "Eq:"}, {47, "70 uSec"}}));
  EXPECT_EQ(d.rows[9],
            row({{0, " 1"}, {3, "One"}, {34, "0100"}, {39, " 1"}, {42, "B1"}, {73, "2000"}}));
  // Side B is filled down to its last line, while side A shows just the number there, as it has
  // five songs.
  EXPECT_EQ(d.rows[22], row({{0, "14"}, {39, "14"}, {42, "B14"}, {73, "2013"}}));
}

TEST(Editor, TypingAWholeLabelAndSavingIt) {
  sandbox box;
  // Short numbers are filled up with zeros when their field is left: 42 is saved as 0042 and 0 as
  // 0000. The date has no Enter after it because its sixth digit moves on to N/R by itself. On
  // side B the second Enter after DBX passes over Eq, which already holds side A's text.
  std::string keys =
      to_editor +
      "\"Pat Doe\" Enter \"42\" Enter \"Blue Train\" Enter \"The Quartet\" Enter "
      "\"Night Songs\" Enter \"Various Artists\" Enter \"031588\" \"Dolby B\" Enter "
      "\"70 uSec\" Enter \"Opening\" Enter \"0\" Enter \"Closing\" Enter \"410\" Enter "
      "PgDn Tab \"DBX\" Enter Enter \"Side Two\" Enter \"125\" "
      "F7 \"tape1.lbl\" Enter";
  screen_dump d = box.run(keys);
  label_record l = example_label();
  set_field(l.songs_a[0], "Opening");
  set_field(l.counts_a[0], "0000");
  set_field(l.songs_a[1], "Closing");
  set_field(l.counts_a[1], "0410");
  set_field(l.songs_b[0], "Side Two");
  // F7 was pressed with the cursor still in this count, so the 125 must be checked and filled up
  // to 0125 before the label is written.
  set_field(l.counts_b[0], "0125");
  EXPECT_EQ(d.beeps, 0) << d.raw;
  EXPECT_EQ(box.read("TAPE1.LBL"), label_file_text(l)) << d.raw;
}

TEST(Editor, DateThatIsNotADateIsRefusedAndKeptInPlace) {
  sandbox box;
  screen_dump d = box.run(to_editor + "PgDn PgDn \"1\" Tab");
  EXPECT_EQ(d.text(51, 20, 14), " Invalid date ");
  // The date check refuses it, then the field's validator does too.
  EXPECT_EQ(d.beeps, 2);
}

// Joins the title and count of one song line so that a single comparison shows whether they moved
// together. Lines count from 1: song(0, 3, d) reads row 11, with the title at column 4 and the
// count at column 35.
std::string song(int side, int line, const screen_dump& d) {
  return d.text(side == 0 ? 4 : 43, 8 + line, 30) + "|" + d.text(side == 0 ? 35 : 74, 8 + line, 4);
}

TEST(Editor, F5AndF6MoveTitlesAndCountsTogether) {
  sandbox box;
  with_label(box, filled_label());
  // Side A line 3: PgDn twice to the front label, Down past date, N/R, Eq,
  // line 1 (two fields) and line 2 (two fields).
  std::string to_a3 = load_then_edit + "PgDn PgDn Down Down Down Down Down Down Down ";
  screen_dump ins = box.run(to_a3 + "F5");
  EXPECT_EQ(song(0, 1, ins), padded("One", 30) + "|0100");
  EXPECT_EQ(song(0, 2, ins), padded("Two", 30) + "|0200");
  EXPECT_EQ(song(0, 3, ins), std::string(30, ' ') + "|    ");
  EXPECT_EQ(song(0, 4, ins), padded("Three", 30) + "|0300");
  EXPECT_EQ(song(0, 6, ins), padded("Five", 30) + "|0500");
  EXPECT_EQ(ins.attr_text(4, 11, 30), repeat("70", 30));  // still on line 3
  EXPECT_EQ(ins.beeps, 0);
  // From the count field of the same line, F6 takes line 3 away.
  screen_dump del = box.run(to_a3 + "Tab F6");
  EXPECT_EQ(song(0, 3, del), padded("Four", 30) + "|0400");
  EXPECT_EQ(song(0, 5, del), std::string(30, ' ') + "|    ");
  EXPECT_EQ(del.attr_text(35, 11, 4), repeat("70", 4));
  // Side B line 14: F6 blanks only that line; F5 there too.
  std::string to_b14 = load_then_edit + "PgDn PgDn PgDn End ";
  for (const char* key : {"F6", "F5"}) {
    screen_dump b = box.run(to_b14 + key);
    EXPECT_EQ(song(1, 14, b), std::string(30, ' ') + "|    ") << key;
    EXPECT_EQ(song(1, 13, b), padded("B13", 30) + "|2012") << key;
  }
  screen_dump ins_b = box.run(to_b14 + "Up F5");  // the title field of line 14
  EXPECT_EQ(song(1, 14, ins_b), std::string(30, ' ') + "|    ");
}

TEST(Editor, SongKeysOffTheSongLinesBeep) {
  sandbox box;
  // The fields in order: owner, id, title A, artist A, then date, N/R and Eq of side A, and the
  // date of side B. Each entry ends in a space, which keeps it apart from the key added after it.
  for (const char* where : {"", "Tab ", "PgDn ", "PgDn Tab ", "PgDn PgDn ", "PgDn PgDn Down ",
                            "PgDn PgDn Down Down ", "PgDn PgDn PgDn "}) {
    for (const char* key : {"F5", "F6"}) {
      screen_dump d = box.run(to_editor + where + key);
      EXPECT_EQ(d.beeps, 1) << where << key;
    }
  }
  // These keys do nothing in the editor: one beep, and the cursor stays in the id field.
  for (const char* key : {"F9", "F10", "CtrlEnter"}) {
    screen_dump d = box.run(to_editor + "Tab " + key);
    EXPECT_EQ(d.beeps, 1) << key;
    EXPECT_EQ(d.attr_text(48, 1, 4), repeat("70", 4)) << key;  // still on the id
  }
}

TEST(Editor, F4StartsANewLabelWithTheNextId) {
  sandbox box;
  box.write("zentrov.opt", options_file_bytes(1, 0, 1, "Pat Doe", 0));
  // The label was changed: F4 asks first.
  screen_dump d = box.run(to_editor + "Tab \"0007\" \"Title\" F4 \"y\"");
  EXPECT_EQ(d.text(10, 1, 30), padded("Pat Doe", 30));
  // The new id is the old one plus one, 0007 to 0008. The fourth digit had moved the cursor on to
  // title A, so "Title" was typed there, and the next check shows F4 blanked it.
  EXPECT_EQ(d.text(48, 1, 4), "0008");
  EXPECT_EQ(d.text(10, 3, 30), std::string(30, ' '));
  EXPECT_EQ(d.attr_text(10, 1, 30), repeat("70", 30));  // back on the owner
}

TEST(Editor, EscAndBackOnTheSameFieldInTheSameMode) {
  sandbox box;
  // Field 50: side B line 5's count. Type 12 there, insert on, Esc.
  std::string to_50 =
      to_editor + "PgDn PgDn PgDn Down Down Down Down Down Down Down Down Down Down Down Down ";
  screen_dump d = box.run(to_50 + "\"12\" Ins Esc Enter \"9\"");
  // Enter reopens the editor with the cursor at the start of the same field. Insert is still on,
  // so the 9 pushes 12 to the right and gives 912.
  EXPECT_EQ(d.text(74, 13, 4), "912 ");
  EXPECT_EQ(d.attr_text(74, 13, 4), repeat("70", 4));
  // Overwrite stays overwrite.
  screen_dump o = box.run(to_50 + "\"12\" Esc Enter \"9\"");
  // Here the 9 replaces the 1 and the 2 stays, which gives 92.
  EXPECT_EQ(o.text(74, 13, 4), "92  ");
}

TEST(Editor, EqIsOneFieldShownTwice) {
  sandbox box;
  // Three PgDn reach side B's date and two Down its Eq. The text is typed on side B, and Tab
  // leaves the field, after which side A's place must show it too.
  screen_dump d = box.run(to_editor + "PgDn PgDn PgDn Down Down \"Metal\" Tab");
  EXPECT_EQ(d.text(48, 8, 10), padded("Metal", 10));
  EXPECT_EQ(d.text(9, 8, 10), padded("Metal", 10));
}

TEST(Editor, F2PrintsFromTheEditor) {
  sandbox box;
  with_label(box, filled_label());
  screen_dump d = box.run(load_then_edit + "F2", {"--lpt1", box.path("out.prn")});
  std::string out = box.read("out.prn");
  EXPECT_NE(out.find("| Property of Pat Doe"), std::string::npos);
  // The print ends with a form feed and then ESC @, which resets an Epson-style printer, so the
  // sheet is out before the settings are cleared.
  EXPECT_EQ(out.substr(out.size() - 3), "\x0c\x1b@");
  EXPECT_EQ(d.text(1, 23, 78), hint_1);  // the editor is still there
}

// Assistants.
TEST(Assistants, OwnerOffersTheOwnerFill) {
  sandbox box;
  box.write("zentrov.opt", options_file_bytes(1, 0, 0, "Pat Doe", 0));
  // The owner already holds the fill name when the editor opens, so F3 clears the field first;
  // without that the window would have no F2 line.
  screen_dump offer = box.run(to_editor + "F3 F1", {"--attrs"});
  EXPECT_EQ(offer.text(24, 8, 31), "┌─────────── HELP ────────────┐");
  EXPECT_EQ(offer.text(24, 9, 31), "│Enter the name of the  owner │");
  EXPECT_EQ(offer.text(24, 10, 31), "│of the cassette tape.        │");
  EXPECT_EQ(offer.text(24, 11, 31), "│ [F1] to return              │");
  EXPECT_EQ(offer.text(24, 12, 31), "│ [F2] to use owner fill      │");
  EXPECT_EQ(offer.text(24, 13, 31), "└─────────────────────────────┘");
  EXPECT_EQ(offer.attr_text(25, 9, 1), "70");
  screen_dump used = box.run(to_editor + "F3 F1 F2");
  EXPECT_EQ(used.text(10, 1, 30), padded("Pat Doe", 30));
  EXPECT_EQ(used.attr_text(48, 1, 4), repeat("70", 4));  // moved on to the id
  // Already the owner fill: no offer, and F2 only beeps.
  screen_dump same = box.run(to_editor + "F1 F2");
  EXPECT_EQ(same.text(24, 12, 31), "└─────────────────────────────┘");
  EXPECT_EQ(same.beeps, 1);
}

TEST(Assistants, IdIncrementAndDecrement) {
  sandbox box;
  struct id_case {
    const char* typed;
    const char* key;
    const char* result;
  };
  // Ids wrap within four digits: one less than 0000 is 9999, and one more than 9999 is 0000.
  const id_case cases[] = {{"0000", "F3", "9999"},
                           {"9999", "F2", "0000"},
                           {"0041", "F3", "0040"},
                           {"0041", "F2", "0042"}};
  for (const id_case& c : cases) {
    // Typing the fourth digit moves on; Up comes back to the id.
    screen_dump d = box.run(to_editor + "Tab \"" + c.typed + "\" Up F1 " + c.key, {"--attrs"});
    EXPECT_EQ(d.text(48, 1, 4), c.result) << c.typed << " " << c.key;
    EXPECT_EQ(d.attr_text(10, 3, 30), repeat("70", 30)) << "on to title A";
  }
  // A blank id has no number to count from, so the window leaves out both offers and F2 and F3
  // beep once each.
  screen_dump blank = box.run(to_editor + "Tab F1 F2 F3");
  EXPECT_EQ(blank.text(24, 8, 31), "┌─────────── HELP ────────────┐");
  EXPECT_EQ(blank.text(24, 12, 31), "│ [F1] to return              │");
  EXPECT_EQ(blank.text(24, 13, 31), "└─────────────────────────────┘");
  EXPECT_EQ(blank.beeps, 2);
  screen_dump offer = box.run(to_editor + "Tab \"0041\" Up F1");
  EXPECT_EQ(offer.text(24, 9, 31), "│Enter a unique number  which │");
  EXPECT_EQ(offer.text(24, 10, 31), "│identifies   the    cassette │");
  EXPECT_EQ(offer.text(24, 11, 31), "│tape.                        │");
  EXPECT_EQ(offer.text(24, 14, 31), "│ [F3] to decrement id        │");
  // The two offer lines push the bottom edge from row 13, where the blank id has it, to row 15.
  EXPECT_EQ(offer.text(24, 15, 31), "└─────────────────────────────┘");
}

TEST(Assistants, DateOffersToday) {
  sandbox box;
  // Fixes the program's idea of today, so the expected 03/05/89 does not depend on the clock.
  std::vector<std::string> date = {"--date", "1989-03-05", "--attrs"};
  screen_dump offer = box.run(to_editor + "PgDn PgDn F1", date);
  EXPECT_EQ(offer.text(24, 8, 32), "┌──────────── HELP ────────────┐");
  EXPECT_EQ(offer.text(24, 9, 32), "│Enter the date (MMDDYY) that  │");
  EXPECT_EQ(offer.text(24, 10, 32), "│the  album was  recorded  on  │");
  EXPECT_EQ(offer.text(24, 11, 32), "│tape for the indicated side.  │");
  EXPECT_EQ(offer.text(24, 13, 32), "│ [F2] to fill in today's date │");
  EXPECT_EQ(offer.text(24, 14, 32), "└──────────────────────────────┘");
  screen_dump filled = box.run(to_editor + "PgDn PgDn F1 F2", date);
  EXPECT_EQ(filled.text(9, 6, 8), "03/05/89");
  EXPECT_EQ(filled.attr_text(9, 7, 10), repeat("70", 10));  // on to N/R of side A
  screen_dump side_b = box.run(to_editor + "PgDn PgDn PgDn F1 F2", date);
  EXPECT_EQ(side_b.text(48, 6, 8), "03/05/89");
  // The fill goes to the side the cursor is on; side A's date stays blank.
  EXPECT_EQ(side_b.text(9, 6, 8), "  /  /  ");
  // Holding today already: a smaller window and no offer.
  screen_dump today = box.run(to_editor + "PgDn PgDn \"030589\" Up F1 F2", date);
  EXPECT_EQ(today.text(24, 13, 31), "└─────────────────────────────┘");
  EXPECT_EQ(today.beeps, 1);
}

TEST(Assistants, HalfTypedDateKeepsTheAssistantAway) {
  sandbox box;
  // F1 has to pass the date check before the window opens. With two of six digits typed the check
  // refuses, so the message appears and no window corner is drawn.
  screen_dump d = box.run(to_editor + "PgDn PgDn \"12\" F1");
  EXPECT_EQ(d.text(51, 20, 14), " Invalid date ");
  EXPECT_NE(d.text(24, 8, 1), "┌");
  // Deleting the digits gets past the check.
  screen_dump ok = box.run(to_editor + "PgDn PgDn \"12\" F1 Del Del F1");
  // The two Dels empty the field, and an empty date passes the check, so this time F1 opens the
  // window.
  EXPECT_EQ(ok.text(24, 9, 32), "│Enter the date (MMDDYY) that  │");
}

TEST(Assistants, NoiseReductionPickList) {
  sandbox box;
  std::string nr_a = to_editor + "PgDn PgDn Down ";
  screen_dump list = box.run(nr_a + "F1", {"--attrs"});
  // The list opens with its top left corner on the field's own first cell, at column 9 for side A.
  EXPECT_EQ(list.text(9, 7, 19), "┌ Noise Reduction ┐");
  EXPECT_EQ(list.text(9, 8, 19), "│    Dolby A      │");
  EXPECT_EQ(list.text(9, 11, 19), "│    Dolby HX     │");
  EXPECT_EQ(list.text(9, 14, 19), "│    Unknown      │");
  EXPECT_EQ(list.text(9, 15, 19), "└─────────────────┘");
  EXPECT_EQ(list.attr_text(10, 8, 17), repeat("07", 17));  // the bar, in colour
  EXPECT_EQ(list.attr_text(10, 9, 17), repeat("30", 17));
  // The bar starts on Dolby A in row 8, so three Downs bring it to Dolby HX in row 11. Enter fills
  // the field and moves on.
  screen_dump chosen = box.run(nr_a + "F1 Down Down Down Enter", {"--attrs"});
  EXPECT_EQ(chosen.text(9, 7, 10), padded("Dolby HX", 10));
  EXPECT_EQ(chosen.attr_text(9, 8, 10), repeat("70", 10));  // on to Eq
  // The remembered line serves side B, at column 48.
  screen_dump b = box.run(nr_a + "F1 Down Down Down Enter PgDn Down F1");
  EXPECT_EQ(b.text(48, 7, 19), "┌ Noise Reduction ┐");
  // Esc keeps the text but remembers the line; Left and Right beep.
  screen_dump esc =
      box.run(nr_a + "\"Custom\" Left Left Left Left Left Left F1 Up Left Right Esc F1");
  // The two beeps are from Left and Right inside the list. The six Lefts before F1 just walk back
  // over the letters of Custom and make no sound.
  EXPECT_EQ(esc.beeps, 2);
  screen_dump kept = box.run(nr_a + "\"Custom\" Left Left Left Left Left Left F1 Up Esc");
  EXPECT_EQ(kept.text(9, 7, 10), padded("Custom", 10));
  // Up from the first line wraps round to the last, Unknown. Esc keeps that line, so F1 and Enter
  // alone then choose it.
  screen_dump again = box.run(nr_a + "F1 Up Esc F1 Enter");
  EXPECT_EQ(again.text(9, 7, 10), padded("Unknown", 10));
}

TEST(Assistants, EqualisationPickListFillsBothPlaces) {
  sandbox box;
  std::string eq_b = to_editor + "PgDn PgDn PgDn Down Down ";
  screen_dump list = box.run(eq_b + "F1", {"--mono", "--attrs"});
  EXPECT_EQ(list.text(48, 8, 16), "┌ Equalization ┐");
  EXPECT_EQ(list.text(48, 9, 16), "│   70 uSec    │");
  EXPECT_EQ(list.text(48, 10, 16), "│   120 uSec   │");
  EXPECT_EQ(list.text(48, 11, 16), "│   Unknown    │");
  // In monochrome the bar is 70 on a list of 07, so 07 marks the plain lines here, while in the
  // colour list above it marks the bar.
  EXPECT_EQ(list.attr_text(49, 9, 14), repeat("70", 14));
  EXPECT_EQ(list.attr_text(49, 10, 14), repeat("07", 14));
  screen_dump chosen = box.run(eq_b + "F1 Down Enter");
  EXPECT_EQ(chosen.text(48, 8, 10), padded("120 uSec", 10));
  // The choice was made on side B, but both sides show the one Eq field, so side A's place must
  // change as well.
  EXPECT_EQ(chosen.text(9, 8, 10), padded("120 uSec", 10));
  screen_dump a = box.run(to_editor + "PgDn PgDn Down Down F1");
  EXPECT_EQ(a.text(9, 8, 16), "┌ Equalization ┐");
}

TEST(Validators, RefuseNonDigitsBetweenDigits) {
  sandbox box;
  struct refuse_case {
    const char* keys;
    const char* message;
  };
  // Right steps over a cell without filling it, so the first case leaves a blank between 1 and 2.
  // Such a gap is refused, whereas blanks after the digits of a count are accepted, as the 12
  // below shows.
  const refuse_case cases[] = {
      {"Tab \"1\" Right \"2\" Tab", " Invalid id "},
      {"PgDn PgDn Down Down Down Tab \"1\" Right \"2\" Tab", " Invalid count "},
      {"PgDn PgDn \"1\" Right \"25\" Tab", " Invalid date "},
  };
  for (const refuse_case& c : cases) {
    screen_dump d = box.run(to_editor + c.keys);
    EXPECT_EQ(d.text(51, 20, static_cast<int>(std::strlen(c.message))), c.message) << c.keys;
  }
  screen_dump ok = box.run(to_editor + "PgDn PgDn Down Down Down Tab \"12\" Tab");
  // A short count is moved to the right and filled with zeros, 12 to 0012, without a beep.
  EXPECT_EQ(ok.text(35, 9, 4), "0012");
  EXPECT_EQ(ok.beeps, 0);
  // A date is six digits or none: a partly typed one stays for mending.
  screen_dump blank_year = box.run(to_editor + "PgDn PgDn \"1225\" Tab");
  EXPECT_EQ(blank_year.text(9, 6, 8), "12/25/  ");
  EXPECT_EQ(blank_year.text(51, 20, 14), " Invalid date ");
}

TEST(Display, ShowsTheLabelReadOnly) {
  sandbox box;
  with_label(box, filled_label());
  // Loads the label through the File menu, then goes on to Display in the View menu. There is no
  // space at the end, so keys added to it must bring their own.
  std::string view = "Esc Right Down Down Enter \"in.lbl\" Enter Esc Right Right Down Down Enter";
  screen_dump d = box.run(view, {"--attrs"});
  EXPECT_EQ(d.rows[1], row({{2, "Owner:"}, {9, "Pat Doe"}, {41, "Id #:"}, {47, "0042"}}));
  EXPECT_EQ(
      d.rows[6],
      row({{0, "A"}, {2, "Date:"}, {8, "03/15/88"}, {39, "B"}, {41, "Date:"}, {47, "  /  /  "}}));
  EXPECT_EQ(d.rows[23], row({}));  // no hint lines
  // The text is 27 cells wide, so of the 51 shaded cells 25 stand on its left and 26 on its right.
  EXPECT_EQ(d.rows[24],
            "└" + repeat("░", 25) + " Press Any Key To Continue " + repeat("░", 26) + "┘");
  EXPECT_EQ(d.attr_text(0, 24, 80), "1B" + repeat("70", 78) + "1B");
  EXPECT_EQ(d.attr_text(10, 1, 30), repeat("1B", 30));  // fields in the text colour
  screen_dump after = box.run(view + " F1 \"x\"");
  EXPECT_EQ(after.text(38, 3, 11), "│ Print   │");  // back to View, on Display
  screen_dump blank = box.run("Esc Right Right Right Down Down Enter");
  std::vector<std::string> want = blank_editor_rows();
  // Stops before rows 23 and 24, where the editor has its hints and this view has an empty row and
  // the key prompt.
  for (int r = 0; r < 23; ++r) {
    if (r == 1) continue;
    EXPECT_EQ(blank.rows[static_cast<size_t>(r)], want[static_cast<size_t>(r)]) << r;
  }
}

}  // namespace
