// The help file's index and the F1 window.
#include "menu/help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/window.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Writes small help files into a sandbox, indexes them with help_load and checks the global index,
// then drives the F1 window from scripted keys. help_context selects a topic by key and screen
// place, and key_get, run inside the program object, takes F1 through the installed hook to
// help_show. The index, the selection and the hook are globals shared by these calls, so a window
// test needs its program first, then load, help_context and the run.
struct index_case {
  const char* name;
  std::string file;
  int count;
  const char* key;  // first topic's key
  int height;
  int width;
};

TEST(HelpIndex, CraftedFiles) {
  std::string many;
  for (int i = 0; i < 30; ++i)
    many += "<topic" + std::to_string(i / 10) + std::to_string(i % 10) + " \r\ntext\r\n";
  // Height is the text lines plus 3, for two borders and the caption row. Width is the longest
  // line plus 3, for two borders and one spare column, but at least 18 to hold the caption: 16
  // characters give 19. The 200 characters become three pieces, the widest 78, so 6 high and 81
  // wide.
  const index_case cases[] = {
      {"one small topic", "<file    \r\nline one\r\nline two\r\n<end>\r\n", 1, "file    ", 5, 18},
      {"a line longer than 15", "<file    \r\n1234567890123456\r\n<end>\r\n", 1, "file    ", 4, 19},
      {"lines before the first header", "junk\r\nmore\r\n<view    \r\nx\r\n<end>\r\n", 1,
       "view    ", 4, 18},
      {"no end line", "<quit    \r\nbye\r\n", 1, "quit    ", 4, 18},
      {"empty file", "", 0, nullptr, 0, 0},
      {"more than 25 topics", many, 25, "topic00 ", 4, 18},
      {"a 200-character line splits", "<long    \r\n" + std::string(200, 'x') + "\r\n<end>\r\n", 1,
       "long    ", 6, 81},
      {"anything after the key is ignored", "<song    comment\r\nx\r\n<end>\r\n", 1, "song    ", 4,
       18},
      {"after <end> nothing counts", "<a       \r\n<end>\r\n<b       \r\n", 1, "a       ", 3, 18},
  };
  for (const index_case& c : cases) {
    // A new program for each case matters: all cases load the name test.hlp, and loading a name
    // again within one program leaves the index as it was.
    program p;
    in_sandbox dir;
    dir.box().write("test.hlp", c.file);
    help_load("test.hlp");
    EXPECT_EQ(help_count, c.count) << c.name;
    EXPECT_EQ(key_hook_code, 187) << c.name;
    EXPECT_EQ(key_hook, help_show) << c.name;
    // A null key marks the case without topics, where entry 0 holds nothing to compare.
    if (c.key) {
      EXPECT_STREQ(help_topics[0].key, c.key) << c.name;
      EXPECT_EQ(help_topics[0].height, c.height) << c.name;
      EXPECT_EQ(help_topics[0].width, c.width) << c.name;
    }
  }
}

// Lookup compares the whole eight-character key. The header here stores a bare "eq", so the topic
// is counted but the padded "eq      " finds nothing, and help_current equal to help_count is the
// mark for that.
TEST(HelpIndex, UnpaddedKeysNeverMatch) {
  program p;
  in_sandbox dir;
  dir.box().write("t.hlp", "<eq\r\nequalisation\r\n<end>\r\n");
  help_load("t.hlp");
  ASSERT_EQ(help_count, 1);
  help_context("eq      ", 24, 8);
  EXPECT_EQ(help_current, help_count);  // nothing selected
  help_context("", 0, 0);
  EXPECT_EQ(help_current, help_count);
}

TEST(HelpIndex, LoadingTheSameNameAgainChangesNothing) {
  program p;
  in_sandbox dir;
  dir.box().write("t.hlp", "<a       \r\nx\r\n<end>\r\n");
  help_load("t.hlp");
  // The second text has two topics, so a count still at 1 shows that the file was not read again.
  dir.box().write("t.hlp", "<a       \r\nx\r\n<b       \r\ny\r\n<end>\r\n");
  help_load("t.hlp");
  EXPECT_EQ(help_count, 1);
}

TEST(HelpIndex, MissingFileStillInstallsTheHook) {
  program p("F1 \"k\"");
  in_sandbox dir;
  help_load("none.hlp");
  EXPECT_EQ(help_count, 0);
  int k = 0;
  p.run([&] { k = key_get(); });
  EXPECT_EQ(k, 'k');  // F1 did nothing and was not returned
  EXPECT_EQ(win_newest, nullptr);
}

// The program is built in each test body because its key script differs; load has to come after
// it.
class HelpWindow : public ::testing::Test {
 protected:
  void load(const std::string& file) {
    dir_.box().write("t.hlp", file);
    help_load("t.hlp");
  }
  in_sandbox dir_;
};

TEST_F(HelpWindow, F1OpensAndF1Closes) {
  // The first F1 opens the window, "z" is refused there with a beep, the second F1 closes it, and
  // "k" is what key_get finally returns.
  program p("F1 \"z\" F1 \"k\"");
  load("<file    \r\nFirst line\r\nSecond\r\n<end>\r\n");
  help_context("file    ", 24, 8);
  // A place away from the window, so that the check below shows the cursor being put back after
  // the window closes.
  cursor_goto(3, 4);
  int k = 0;
  EXPECT_TRUE(p.run([&] { k = key_get(); }));
  EXPECT_EQ(k, 'k');
  EXPECT_EQ(p.beeps(), 1);  // "z" inside the window
  int col = 0, row = 0;
  cursor_where(&col, &row);
  EXPECT_EQ(col, 3);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(live_text(24, 8, 18), std::string(18, ' '));  // closed again
}

TEST_F(HelpWindow, WindowShowsTheTopicAsStored) {
  // The script runs out while the window waits for a key, which ends the run with the window still
  // on the screen to be read.
  program p("F1");
  load("<file    \r\nFirst 100% line\r\nesc \x1b here\r\n<end>\r\n");
  help_context("file    ", 24, 8);
  p.run([&] { key_get(); });
  EXPECT_EQ(live_text(24, 8, 18), "┌───── HELP ─────┐");
  EXPECT_EQ(live_text(24, 9, 18), "│First 100% line │");
  // The 1B byte is drawn as its code page 437 arrow, and the percent sign above stays as typed, so
  // topic text is not taken as control codes or a format.
  EXPECT_EQ(live_text(24, 10, 18), "│esc ← here      │");
  EXPECT_EQ(live_text(24, 11, 18), "│ [F1] to return │");
  EXPECT_EQ(live_text(24, 12, 18), "└────────────────┘");
  EXPECT_EQ(live_attrs(24, 9, 18), repeat("70", 18));
  EXPECT_EQ(p.backend().waiting_cursor_row(), 25);  // parked while it waits
}

TEST_F(HelpWindow, CaptionOnTheLastRowWhateverTheLastLine) {
  // The file's last topic ends without a line end: the caption still has
  // its own row, not the end of that line.
  program p("F1");
  load("<file    \r\nFirst\r\nLast");
  help_context("file    ", 24, 8);
  p.run([&] { key_get(); });
  EXPECT_EQ(live_text(24, 9, 18), "│First           │");
  EXPECT_EQ(live_text(24, 10, 18), "│Last            │");
  EXPECT_EQ(live_text(24, 11, 18), "│ [F1] to return │");
  EXPECT_EQ(live_text(24, 12, 18), "└────────────────┘");
}

TEST_F(HelpWindow, NoTopicSelectedMeansNothingHappens) {
  program p("F1 \"k\"");
  load("<file    \r\nx\r\n<end>\r\n");
  // An empty key clears the selection. F1 is still swallowed, without a beep, and key_get goes on
  // to "k".
  help_context("", 0, 0);
  int k = 0;
  p.run([&] { k = key_get(); });
  EXPECT_EQ(k, 'k');
  EXPECT_EQ(p.beeps(), 0);
}

TEST(ShippedHelp, EveryKeyHasATopicThatFitsItsPlace) {
  program p;
  in_sandbox dir;
  dir.box().with_help();
  help_load("zentrov.hlp");
  const char* keys[] = {"options ", "file    ", "edit    ", "view    ", "quit    ", "save    ",
                        "load    ", "print   ", "display ", "title   ", "artist  ", "eq      ",
                        "song    ", "count   ", "savefile", "loadfile", "color   ", "dstrike ",
                        "idinc   ", "ownfill ", "prtport ", "saveopts", "owner   "};
  EXPECT_EQ(sizeof keys / sizeof *keys, 23u);
  for (const char* key : keys) {
    help_context(key, 24, 8);
    // This must stop the test on failure: with nothing selected, help_current equals help_count
    // and the next line would index past the last topic.
    ASSERT_LT(help_current, help_count) << key;
    const help_topic& t = help_topics[help_current];
    EXPECT_LE(t.height, 17) << key;  // 14 text lines
    EXPECT_LE(t.width, 56) << key;   // 53 characters and the line end
    // The largest size allowed fits exactly at this place: 24 + 56 is 80 columns and 8 + 17 is 25
    // rows.
    EXPECT_LE(24 + t.width, 80) << key;
    EXPECT_LE(8 + t.height, 25) << key;
  }
  // Stored as code page 437 text: no byte that is not printable, CR or LF.
  std::string bytes = dir.box().read("zentrov.hlp");
  // The unsigned type keeps bytes from 0x80 up positive; as a signed char they would compare below
  // 0x20 and fail.
  for (unsigned char c : bytes) EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << int(c);
}

}  // namespace
