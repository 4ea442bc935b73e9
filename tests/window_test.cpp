// Windows, message boxes and the line chooser, cell by cell.
#include "screen/window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "options/options.h"
#include "platform/video.h"
#include "screen/chooser.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/message.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A window is shrunk to 80 by 25 first and then pulled back until its far edge fits: width 30 at
// column 60 moves to column 50, and height 3 at row 30 moves to row 22. A negative column becomes
// 0.
TEST(Window, CreateClampsOntoTheScreen) {
  struct create_case {
    int col, row, height, width;
    int want_col, want_row, want_height, want_width;
  };
  const create_case cases[] = {
      {60, 19, 3, 30, 50, 19, 3, 30},
      {-5, 30, 3, 20, 0, 22, 3, 20},
      {0, 0, 30, 100, 0, 0, 25, 80},
      {79, 24, 3, 19, 61, 22, 3, 19},
  };
  program p;
  for (const create_case& c : cases) {
    window_record* w = win_create(c.col, c.row, c.height, c.width);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->col, c.want_col);
    EXPECT_EQ(w->row, c.want_row);
    EXPECT_EQ(w->height, c.want_height);
    EXPECT_EQ(w->width, c.want_width);
    // These are the values a window has before win_color or win_choose touches it; later tests
    // rely on them, for instance the 70 bar and 0F text in the chooser.
    EXPECT_EQ(w->choice, 1);
    EXPECT_EQ(w->bar_attr, 0x70);
    EXPECT_EQ(w->text_attr, 0x0F);
    win_close(w);
  }
  EXPECT_EQ(win_newest, nullptr);
  EXPECT_EQ(win_oldest, nullptr);
}

// Of the 17 columns between the corners, 8 go to the title and 9 are left over, so 4 line
// characters stand on the left and 5 on the right.
TEST(Window, TitleIsCentredWithTheExtraLineOnTheRight) {
  program p;
  screen_detect();
  window_record* w = win_create(0, 0, 3, 19);
  win_title(w, "12345678");
  win_open(w);
  EXPECT_EQ(live_text(0, 0, 19), "┌────12345678─────┐");
  EXPECT_EQ(live_text(0, 1, 19), "│                 │");
  EXPECT_EQ(live_text(0, 2, 19), "└─────────────────┘");
  // Only width minus 2 columns can hold a title, here 6, so the text is cut and both corners
  // survive.
  window_record* cut = win_create(30, 5, 3, 8);
  win_title(cut, "A title too long");
  win_frame(cut, 1);
  win_open(cut);
  EXPECT_EQ(live_text(30, 5, 8), "╔A titl╗");
  EXPECT_EQ(live_text(30, 7, 8), "╚══════╝");
  win_close(cut);
  win_close(w);
}

TEST(Window, FrameStylesAndColourSlots) {
  program p;
  screen_detect();
  window_record* w = win_create(10, 10, 4, 6);
  win_frame(w, 4);
  // The arguments are slot, background, foreground and brightness: 1, 3 and 8 make attribute 1B.
  // Slot 4 sets the whole window, so it has to come before slot 0, which then changes the frame
  // alone to 1E.
  win_color(w, 4, 1, 3, 8);
  win_color(w, 0, 1, 6, 8);
  win_open(w);
  EXPECT_EQ(live_text(10, 10, 6), "┬────┬");
  EXPECT_EQ(live_text(10, 13, 6), "└────┘");
  EXPECT_EQ(live_attrs(10, 10, 2), "1E1E");
  EXPECT_EQ(live_attrs(11, 11, 4), "1B1B1B1B");
  EXPECT_EQ(w->cur_attr, 0x1B);
  win_close(w);
}

TEST(Window, CloseRestoresExactlyTheSavedCells) {
  program p;
  screen_detect();
  // Each cell gets an attribute one higher than its left neighbour's, and the letters vary too, so
  // cells restored one place off, or text restored without its colours, would show up in the
  // comparison.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      screen_put(screen_seg, 0, cell_offset(c, r),
                 static_cast<uint16_t>(((c + r) % 256) << 8 | ('A' + (c * r) % 26)));
  std::string before[25];
  std::string before_attr[25];
  for (int r = 0; r < 25; ++r) {
    before[r] = live_text(0, r, 80);
    before_attr[r] = live_attrs(0, r, 80);
  }
  window_record* a = win_create(5, 5, 10, 30);
  win_open(a);
  // This window overlaps the first, so the cells it covers include part of that one. Closing in
  // reverse order puts those back first, and then what lay under the first window.
  window_record* b = win_create(20, 8, 10, 30);
  win_title(b, " B ");
  win_open(b);
  win_printf(b, "text");
  win_close(b);
  win_close(a);
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(live_text(0, r, 80), before[r]) << r;
    EXPECT_EQ(live_attrs(0, r, 80), before_attr[r]) << r;
  }
  // A window never opened writes nothing when it closes.
  window_record* never = win_create(0, 0, 5, 5);
  win_close(never);
  EXPECT_EQ(live_text(0, 0, 80), before[0]);
}

TEST(Window, NullHandleMeansNewestAndDeadHandlesAreIgnored) {
  program p;
  screen_detect();
  window_record* a = win_create(0, 0, 5, 20);
  win_open(a);
  window_record* b = win_create(30, 0, 5, 20);
  win_open(b);
  win_printf(nullptr, "new");
  EXPECT_EQ(live_text(31, 1, 3), "new");
  EXPECT_EQ(live_text(1, 1, 3), "   ");
  win_close(b);
  win_printf(b, "gone");  // b is dead: nothing happens
  // With the second window closed, the null handle falls back to the one opened before it. Once
  // that is closed too, the same call finds no window and does nothing.
  win_printf(nullptr, "old");
  EXPECT_EQ(live_text(1, 1, 3), "old");
  win_close(a);
  win_printf(nullptr, "none");
  EXPECT_EQ(win_newest, nullptr);
}

TEST(Window, TextOutputCutsAndTabs) {
  program p;
  screen_detect();
  window_record* w = win_create(0, 0, 5, 12);  // inside 10 x 3
  win_open(w);
  win_printf(w, "abcdefghijklmn");
  EXPECT_EQ(live_text(1, 1, 11), "abcdefghij│");
  // Columns count from 0 inside the frame, so 10 is one past the last. The cursor rests there
  // after a cut, and the 11 cells read above include the frame to show that it was not
  // overwritten.
  EXPECT_EQ(w->cur_col, 10);
  win_goto(w, 2, 1);
  win_putc(w, 'x');
  // Going back onto the x shows that a tab blanks the cells it passes: from column 2 it clears 2
  // and 3 and stops at 4. Stops are multiples of 4, not a fixed distance.
  win_goto(w, 2, 1);
  win_putc(w, '\t');
  EXPECT_EQ(w->cur_col, 4);
  EXPECT_EQ(live_text(3, 2, 2), "  ");
  win_putc(w, '\t');
  EXPECT_EQ(w->cur_col, 8);
  win_goto(w, 0, 0);
  win_putc(w, '\t');
  EXPECT_EQ(w->cur_col, 4);
  // Positions past the accepted range change nothing.
  win_goto(w, 11, 0);
  EXPECT_EQ(w->cur_col, 4);
  win_goto(w, 0, 4);
  EXPECT_EQ(w->cur_row, 0);
  // One beyond the inside is the bottom frame line, reachable for captions.
  win_goto(w, 1, 3);
  win_printf(w, "cap");
  EXPECT_EQ(live_text(0, 4, 12), "└─cap──────┘");
  // 13 and high bytes are characters.
  win_goto(w, 0, 2);
  // The character 13 does not return the cursor to column 0; it takes a cell and moves on, so the
  // next byte lands beside it.
  win_putc(w, 13);
  win_putc(w, 0xB0);
  EXPECT_EQ(live_text(1, 3, 2), "♪░");
  win_close(w);
}

TEST(Window, CentringHalvesAnUnsignedDifference) {
  program p;
  screen_detect();
  window_record* w = win_create(0, 0, 3, 19);
  win_open(w);
  // The window has one inside row, so row 1 is the bottom frame line. The caption's 15 characters
  // in 17 columns leave one column on each side.
  win_print_centred(w, 1, " Press Any Key ");
  EXPECT_EQ(live_text(0, 2, 19), "└─ Press Any Key ─┘");
  // Wider than the inside: written from the text cursor and cut.
  win_goto(w, 2, 0);
  // 25 characters cannot be centred in 17 columns, so the output starts at column 2, where
  // win_goto left the cursor, and the 15 characters that still fit are shown.
  win_print_centred(w, 0, "%s", "0123456789012345678901234");
  EXPECT_EQ(live_text(0, 1, 19), "│  012345678901234│");
  win_close(w);
}

TEST(Window, FormattedOutputStaysInItsBuffer) {
  program p;
  screen_detect();
  window_record* w = win_create(0, 0, 3, 80);
  win_open(w);
  std::string long_text(300, 'z');
  win_printf(w, "%s", long_text.c_str());
  EXPECT_EQ(w->cur_col, 78);
  EXPECT_EQ(live_text(1, 1, 78), std::string(78, 'z'));
  win_close(w);
}

TEST(Window, NewlineScrollsTheNewestWindowAndAnOlderOne) {
  for (bool older : {false, true}) {
    program p;
    screen_detect();
    window_record* w = win_create(0, 0, 5, 10);  // 3 inside rows
    win_color(w, 3, 0, 7, 0);
    win_open(w);
    window_record* other = nullptr;
    if (older) {
      // Opening a second window makes the first no longer the newest, so the scroll has to work
      // for a window further down the list. The two do not overlap, which keeps the expected text
      // the same in both passes.
      other = win_create(40, 10, 3, 10);
      win_open(other);
    }
    win_printf(w, "one\ntwo\nthree\nfour");
    EXPECT_EQ(live_text(1, 1, 8), "two     ") << older;
    EXPECT_EQ(live_text(1, 2, 8), "three   ") << older;
    EXPECT_EQ(live_text(1, 3, 8), "four    ") << older;
    EXPECT_EQ(live_text(0, 4, 10), "└────────┘") << older;
    // Column 5 lies just behind the word "four", so this cell was blanked and not printed. It must
    // carry the window's own text colour, not the default 0F.
    EXPECT_EQ(live_attrs(5, 3, 1), "07");
    if (other) win_close(other);
    win_close(w);
  }
}

TEST(Window, MonochromeIgnoresColourRequests) {
  pc::headless_config cfg;
  cfg.mono = true;
  program p("", cfg);
  window_record* w = win_create(0, 0, 3, 10);
  // On a monochrome display this request leaves the defaults in place, while 7 on 0 below is
  // accepted and reaches all four attributes.
  win_color(w, 4, 4, 6, 8);
  EXPECT_EQ(w->text_attr, 0x0F);
  EXPECT_EQ(w->bar_attr, 0x70);
  win_color(w, 4, 7, 0, 0);
  EXPECT_EQ(w->frame_attr, 0x70);
  EXPECT_EQ(w->title_attr, 0x70);
  EXPECT_EQ(w->bar_attr, 0x70);
  EXPECT_EQ(w->text_attr, 0x70);
  win_close(w);
}

// Message boxes: size, place, colours, beep.
struct box_case {
  const char* text;
  int col, width;
};

TEST(MessageBox, ErrorBoxWaitsForAKeyAndRestores) {
  const box_case cases[] = {
      {" File not found. ", 50, 19},
      {" Can't open label file. ", 50, 26},
      {" 40 characters of text in the error box ", 38, 42},
  };
  for (const box_case& c : cases) {
    // One scripted key lets msg_error return, so this loop checks the state afterwards. The next
    // loop has no keys and therefore stops with the box still on the screen, where its cells can
    // be read.
    program p("\"x\"");
    color_display = 1;
    screen_detect();
    cursor_goto(5, 6);
    bool done = p.run([&] { msg_error(c.text); });
    EXPECT_TRUE(done);
    EXPECT_EQ(p.beeps(), 1);
    EXPECT_EQ(live_text(0, 19, 80), std::string(80, ' '));  // gone again
    int col = 0, row = 0;
    cursor_where(&col, &row);
    EXPECT_EQ(col, 5);
    EXPECT_EQ(row, 6);
  }
  for (const box_case& c : cases) {
    program p;
    color_display = 1;
    p.run([&] { msg_error(c.text); });  // stops waiting for its key
    std::string text = c.text;
    std::string title = " ERROR! ";
    // The title takes 8 columns, and an odd remainder goes to the right: for width 19, 17 - 8 = 9
    // gives 4 and 5. The caption below is placed the same way with its 15 columns.
    int lead = (c.width - 2 - 8) / 2;
    std::string top = "┌" + repeat("─", lead) + title + repeat("─", c.width - 2 - 8 - lead) + "┐";
    EXPECT_EQ(live_text(c.col, 19, c.width), top) << c.text;
    EXPECT_EQ(live_text(c.col, 20, c.width),
              "│" + padded(text, static_cast<size_t>(c.width - 2)) + "│");
    int cap = (c.width - 2 - 15) / 2;
    EXPECT_EQ(live_text(c.col, 21, c.width), "└" + repeat("─", cap) + " Press Any Key " +
                                                 repeat("─", c.width - 2 - 15 - cap) + "┘");
    EXPECT_EQ(live_attrs(c.col, 20, c.width), repeat("4E", c.width));
    EXPECT_EQ(p.backend().waiting_cursor_row(), 25);  // parked while it waits
  }
}

TEST(MessageBox, OpenErrorBoxStaysUntilClosed) {
  program p;
  color_display = 1;
  msg_error_open(" Invalid id ");
  EXPECT_EQ(p.beeps(), 1);
  EXPECT_EQ(live_text(50, 20, 14), "│ Invalid id │");
  EXPECT_EQ(live_text(50, 19, 14), "┌── ERROR! ──┐");
  msg_error_open(" Numbers only ");  // replaces the first
  EXPECT_EQ(live_text(50, 20, 16), "│ Numbers only │");
  msg_error_close();
  // The area read is as wide as the second box, so one close must leave nothing of either. A
  // further close with no box open is harmless.
  EXPECT_EQ(live_text(50, 19, 16), std::string(16, ' '));
  msg_error_close();
  EXPECT_EQ(open_error_box, nullptr);
}

TEST(MessageBox, StatusBoxIsCentredByItsTextAndSilent) {
  for (int colour : {1, 0}) {
    program p;
    color_display = 1;
    // The colour option alone decides here: color_display stays 1 in both passes, yet with the
    // option off the box is drawn in 70.
    options.color = static_cast<int16_t>(colour);
    msg_status_open(" Saving options file... ");
    EXPECT_EQ(p.beeps(), 0);
    // 24 characters and the frame make 26 columns, and (80 - 26) / 2 is 27.
    EXPECT_EQ(open_status_box->col, 27);
    EXPECT_EQ(open_status_box->row, 12);
    EXPECT_EQ(open_status_box->width, 26);
    EXPECT_EQ(live_text(27, 13, 26), "│ Saving options file... │");
    EXPECT_EQ(live_attrs(27, 13, 1), colour ? "5E" : "70");
    msg_status_close();
    EXPECT_EQ(open_status_box, nullptr);
  }
}

TEST(MessageBox, PercentSignsAreShownAsTheyAre) {
  program p;
  // The message must be handled as text and not as a format, since no arguments exist for %s and
  // %d.
  msg_error_open(" 100%s %d done ");
  EXPECT_EQ(live_text(51, 20, 15), " 100%s %d done ");
  msg_error_close();
}

// The line chooser.
window_record* three_lines() {
  window_record* w = win_create(10, 5, 5, 12);
  win_open(w);
  for (const char* s : {"Red", "Green", "Blue"}) win_printf(w, "\n%s", s);
  return w;
}

TEST(Chooser, ItemsPrintedWithLeadingNewlinesFillTheRows) {
  program p;
  window_record* w = three_lines();
  EXPECT_EQ(w->cur_row, 2);
  EXPECT_EQ(live_text(11, 6, 5), "Red  ");
  EXPECT_EQ(live_text(11, 7, 5), "Green");
  EXPECT_EQ(live_text(11, 8, 5), "Blue ");
}

TEST(Chooser, EndingKeysAndWrapAround) {
  struct choose_case {
    const char* keys;
    int start;
    int result;
    int line;
  };
  // Enter returns the line number and Esc returns 0, though the line variable still keeps where
  // the bar stood. Left and Right also end the choice, with codes too large to be a line. Keys
  // with no meaning here are skipped without a beep.
  const choose_case cases[] = {
      {"Up Enter", 1, 3, 3}, {"Down Enter", 3, 1, 1}, {"Down Down Esc", 1, 0, 3},
      {"Right", 2, 205, 2},  {"Left", 1, 203, 1},     {"\"x\" F3 Enter", 2, 2, 2},
  };
  for (const choose_case& c : cases) {
    program p(c.keys);
    window_record* w = three_lines();
    int line = c.start;
    int r = -1;
    EXPECT_TRUE(p.run([&] { r = win_choose(w, &line, "", nullptr); })) << c.keys;
    EXPECT_EQ(r, c.result) << c.keys;
    EXPECT_EQ(line, c.line) << c.keys;
    EXPECT_EQ(p.beeps(), 0) << c.keys;
  }
}

TEST(Chooser, HotKeysAndTheBar) {
  {
    program p("\"g\"");
    window_record* w = three_lines();
    int line = 1;
    int r = 0;
    p.run([&] { r = win_choose(w, &line, "RGB", nullptr); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(line, 2);
  }
  program q;
  window_record* v = three_lines();
  int line = 2;
  // Without scripted keys the chooser stops while waiting, which leaves the bar visible across the
  // full inside width.
  q.run([&] { win_choose(v, &line, "", nullptr); });
  EXPECT_EQ(live_attrs(11, 7, 10), repeat("70", 10));  // the bar while it waits
  EXPECT_EQ(live_attrs(11, 6, 10), repeat("0F", 10));
}

TEST(Chooser, HelpFollowsTheBar) {
  program p("Down");
  help_count = 3;
  std::strcpy(help_topics[0].key, "red     ");
  std::strcpy(help_topics[1].key, "green   ");
  std::strcpy(help_topics[2].key, "blue    ");
  const help_ref list[] = {{"red     ", 24, 8}, {"green   ", 24, 8}, {"blue    ", 24, 8}};
  window_record* w = three_lines();
  int line = 1;
  p.run([&] { win_choose(w, &line, "", list); });
  EXPECT_EQ(help_current, 1);  // selected before the next key is read
  // The topic table is global and outlives this test, so it is emptied for the ones that follow.
  help_count = 0;
}

TEST(Chooser, NoWindowMeansNoChoice) {
  program p("Enter");
  int line = 1;
  // With no window open, the null handle has no newest window to stand for, and the result is the
  // same 0 that Esc gives.
  EXPECT_EQ(win_choose(nullptr, &line, "", nullptr), 0);
}

}  // namespace
