// The menu bar and its pull-downs, driven as a user drives them.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testing_support;

namespace {

// Esc first: it closes the title screen.
screen_dump menu(const std::string& keys, std::vector<std::string> args = {"--attrs"},
                 bool help = false) {
  // Each call starts in a new sandbox and plays the keys from the title screen on, so nothing
  // carries over between dumps and a path has to be given whole.
  sandbox box;
  if (help) box.with_help();
  return box.run("Esc " + keys, std::move(args));
}

// The marked item's caption: its cells are in the bar colour.
int marked_item(const screen_dump& d) {
  // Captions start 12 columns apart from column 2, so item 4 is looked up at column 38. The result
  // is 0 when no item is marked and -1 when more than one is, so a mark left behind fails the
  // test. The dump must have been made with --attrs.
  int found = 0;
  for (int item = 1; item <= 5; ++item)
    if (d.attr(12 * (item - 1) + 2, 1) == 0x70) found = found ? -1 : item;
  return found;
}

// An open pull-down joins the bar's bottom border with a tee at its left corner: column 14 for
// File, 38 for View.
bool pulldown_at(const screen_dump& d, int item) {
  return d.text(12 * (item - 1) + 2, 2, 1) == "┬";
}

TEST(MenuBar, CellsInColourAndMonochrome) {
  screen_dump d = menu("");
  EXPECT_EQ(d.rows[0],
            "┌" + repeat("─", 25) + " VORQUELIMBANDROSTEZANUPHYL " + repeat("─", 25) + "┐");
  EXPECT_EQ(d.rows[1], "│  Options     File        Edit        View        Quit    " +
                           std::string(20, ' ') + "│");
  EXPECT_EQ(d.rows[2], "└" + repeat("─", 78) + "┘");
  // Only the caption's own characters are marked, not its 12-column slot.
  EXPECT_EQ(d.attr_text(0, 1, 13), "1B1B" + repeat("70", 9) + "1B1B");
  EXPECT_EQ(d.attr_text(0, 0, 80), repeat("1B", 80));
  // The run stopped because the script ran out, not because the program ended, which would read
  // "exit 0".
  EXPECT_EQ(d.ended, "keys");
  screen_dump m = menu("", {"--attrs", "--mono"});
  EXPECT_EQ(m.attr_text(0, 1, 13), "0707" + repeat("70", 9) + "0707");
  EXPECT_EQ(m.attr_text(0, 2, 80), repeat("07", 80));
}

TEST(MenuBar, MovingAlongTheBarWraps) {
  struct move_case {
    const char* keys;
    int marked;
  };
  // Five items in a ring: Left from the first goes to the fifth, and Right from there comes back
  // to the first.
  const move_case cases[] = {
      {"", 1}, {"Right", 2}, {"Left", 5}, {"Left Right", 1}, {"Right Right Right Right", 5},
  };
  for (const move_case& c : cases) {
    screen_dump d = menu(c.keys);
    EXPECT_EQ(marked_item(d), c.marked) << c.keys;
    EXPECT_EQ(d.beeps, 0) << c.keys;
  }
}

TEST(MenuBar, PulldownHangsFromTheBar) {
  screen_dump d = menu("Right Down");
  EXPECT_EQ(d.text(14, 2, 8), "┬──────┬");
  EXPECT_EQ(d.text(14, 3, 8), "│ Save │");
  EXPECT_EQ(d.text(14, 4, 8), "│ Load │");
  EXPECT_EQ(d.text(14, 5, 8), "└──────┘");
  EXPECT_EQ(d.attr_text(15, 3, 6), repeat("70", 6));  // first line marked
  EXPECT_EQ(d.attr_text(15, 4, 6), repeat("1B", 6));
  EXPECT_EQ(d.attr_text(14, 2, 1), "1B");
  screen_dump v = menu("Right Right Right Enter");
  EXPECT_EQ(v.text(38, 2, 11), "┬─────────┬");
  EXPECT_EQ(v.text(38, 4, 11), "│ Display │");
}

struct path_case {
  const char* name;
  const char* keys;
  int marked;
  int pulldown;  // item whose pull-down is on the screen, 0 none
  // Told by the word "Color" at the dialog's place on the screen.
  bool options_dialog;
  int beeps;
};

TEST(MenuBar, PathsThroughTheMenu) {
  // Moving sideways out of a pull-down keeps pull-down mode on: the next item with a pull-down
  // opens at once, Options runs its dialog, and Edit and Quit only take the mark. So from View,
  // one Right waits on Quit and a second runs the dialog. Esc ends the mode: after "Right Down
  // Left Esc", Right marks File and opens nothing.
  const path_case cases[] = {
      {"Left in File runs the options dialog", "Right Down Left", 1, 0, true, 0},
      {"Right in File stops on Edit", "Right Down Right", 3, 0, false, 0},
      {"then Right opens View at once", "Right Down Right Right", 4, 4, false, 0},
      {"Left from View lands on Edit", "Right Right Right Down Left", 3, 0, false, 0},
      {"Right from View waits on Quit", "Right Right Right Down Right", 5, 0, false, 0},
      {"and Right again runs the dialog", "Right Right Right Down Right Right", 1, 0, true, 0},
      {"Esc in a pull-down keeps the mark", "Right Down Esc", 2, 0, false, 0},
      {"Esc ends pull-down mode", "Right Down Left Esc Right", 2, 0, false, 0},
      {"Down on Edit beeps", "Right Right Down", 3, 0, false, 1},
      {"Down on Quit beeps", "Left Down", 5, 0, false, 1},
      {"other keys beep on the bar", "\"x\" F5", 1, 0, false, 2},
      {"Enter on Options opens the dialog", "Enter", 1, 0, true, 0},
      {"Down on Options opens the dialog", "Down", 1, 0, true, 0},
  };
  for (const path_case& c : cases) {
    screen_dump d = menu(c.keys);
    EXPECT_EQ(marked_item(d), c.marked) << c.name << "\n" << d.raw;
    // Edit is included although it has no pull-down, to catch one drawn there by mistake.
    for (int item = 2; item <= 4; ++item)
      EXPECT_EQ(pulldown_at(d, item), item == c.pulldown) << c.name << " item " << item;
    // Compares two truths, so a dialog that is open when it should not be fails as well as a
    // missing one.
    EXPECT_EQ(d.text(4, 3, 5) == "Color", c.options_dialog) << c.name << "\n" << d.raw;
    EXPECT_EQ(d.beeps, c.beeps) << c.name;
  }
}

TEST(MenuBar, PulldownRemembersItsLine) {
  // Load marked, Esc, then Down opens on Load again.
  screen_dump d = menu("Right Down Down Esc Down");
  EXPECT_TRUE(pulldown_at(d, 2));
  // Row 4 is Load, the second line; a pull-down that forgot its line would mark row 3.
  EXPECT_EQ(d.attr_text(15, 4, 6), repeat("70", 6));
  // Leaving sideways also keeps the line, and View starts on its own.
  screen_dump s = menu("Right Down Down Right Right");
  // The second Right passes Edit and opens View, whose first line is marked even though File was
  // left on its second.
  EXPECT_EQ(s.attr_text(39, 3, 7), repeat("70", 7));
  // Two Lefts go back through Edit to File, which opens without a Down because the mode is still
  // on, with Load marked again.
  screen_dump back = menu("Right Down Down Right Right Left Left");
  EXPECT_EQ(back.attr_text(15, 4, 6), repeat("70", 6));
}

TEST(MenuBar, CancelledSaveLeavesThePulldownOpenOnSave) {
  screen_dump d = menu("Right Down Enter Esc");
  EXPECT_TRUE(pulldown_at(d, 2));
  EXPECT_EQ(d.attr_text(15, 3, 6), repeat("70", 6));
  EXPECT_EQ(d.text(14, 3, 8), "│ Save │");
  EXPECT_EQ(d.rows[4].substr(0, 14), std::string(14, ' '));  // the prompt is gone
}

TEST(MenuBar, DisplayComesBackToTheRedrawnPulldown) {
  // The second Down moves to Display, Enter shows the label, and "x" leaves it; the View pull-down
  // must then be drawn again with Display still marked.
  screen_dump d = menu("Right Right Right Down Down Enter \"x\"");
  EXPECT_EQ(marked_item(d), 4);
  EXPECT_TRUE(pulldown_at(d, 4));
  EXPECT_EQ(d.attr_text(39, 4, 9), repeat("70", 9));
}

TEST(MenuBar, EscAndQuitEndTheProgram) {
  // The three ways out: Esc on the bar, and Enter on Quit reached from either side.
  for (const char* keys : {"Esc", "Left Enter", "Right Right Right Right Enter"}) {
    screen_dump d = menu(keys);
    EXPECT_EQ(d.ended, "exit 0") << keys;
    // Leaving must clear all 25 rows; the colour check after the loop covers the top row.
    for (int r = 0; r < 25; ++r)
      EXPECT_EQ(d.rows[static_cast<size_t>(r)], std::string(80, ' ')) << keys;
    EXPECT_EQ(d.attr_text(0, 0, 80), repeat("07", 80));
  }
}

TEST(MenuBar, F1ShowsTheTopicOfWhatIsMarked) {
  struct help_case {
    const char* keys;
    const char* first_line;
  };
  // The topic follows the mark: an item on the bar has its own, and inside a pull-down each line
  // has one, so "Right F1" explains File but "Right Down F1" explains Save.
  const help_case cases[] = {
      {"F1", "The Options item holds the settings of the program."},
      {"Right F1", "The File menu saves the label you are working on to"},
      {"Right Right F1", "Edit opens the label form, where every field of the"},
      {"Left Left F1", "The View menu puts the label on paper or on the"},
      {"Left F1", "Quit ends the program. Esc on the menu bar does the"},
      {"Right Down F1", "Save writes the current label to a file in the"},
      {"Right Down Down F1", "Load reads a label from a file in the current"},
      {"Left Left Down F1", "Print sends the label to the printer as one ruled"},
      {"Left Left Down Down F1", "Display shows the whole label on the screen as it"},
  };
  for (const help_case& c : cases) {
    // These runs need the help file in the sandbox, and no attributes, since only text is
    // compared.
    screen_dump d = menu(c.keys, {}, true);
    std::string line = c.first_line;
    // The window's corner is at column 24, row 8, so its first text line starts one cell in and
    // one row down.
    EXPECT_EQ(d.text(25, 9, static_cast<int>(line.size())), line) << c.keys << "\n" << d.raw;
    EXPECT_EQ(d.text(24, 8, 1), "┌") << c.keys;
  }
  // F1 again closes it; the menu goes on where it was.
  screen_dump closed = menu("Right F1 F1 Down", {}, true);
  EXPECT_TRUE(pulldown_at(closed, 2));
  // The File pull-down ends at row 5, so row 9 can be blank only if the help window was removed.
  EXPECT_EQ(closed.text(25, 9, 10), std::string(10, ' '));
}

}  // namespace
