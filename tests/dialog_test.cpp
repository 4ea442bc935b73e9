// The options dialog, the title screen, and a user's whole session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "test_support.h"

using namespace testing_support;

namespace {

std::string dialog_row(const std::string& text, int width) {
  return "│" + padded(text, static_cast<size_t>(width - 2)) + "│";
}

TEST(OptionsDialog, ColourDisplayHasSixLines) {
  sandbox box;
  screen_dump d = box.run("Esc Enter");
  EXPECT_EQ(d.text(2, 2, 23), "┬" + repeat("─", 21) + "┬");
  EXPECT_EQ(d.text(2, 3, 23), dialog_row(" Color          ON", 23));
  EXPECT_EQ(d.text(2, 4, 23), dialog_row(" Double Strike  OFF", 23));
  EXPECT_EQ(d.text(2, 5, 23), dialog_row(" Id Increment   OFF", 23));
  EXPECT_EQ(d.text(2, 6, 23), dialog_row(" Owner Fill", 23));
  EXPECT_EQ(d.text(2, 7, 23), dialog_row(" Printer Port   LPT1", 23));
  EXPECT_EQ(d.text(2, 8, 23), dialog_row(" Save Options", 23));
  EXPECT_EQ(d.text(2, 9, 23), "└" + repeat("─", 21) + "┘");
  EXPECT_EQ(d.attr_text(3, 3, 21), repeat("70", 21));
  EXPECT_EQ(d.attr_text(3, 4, 21), repeat("1B", 21));
  EXPECT_EQ(d.attr_text(2, 2, 1), "1B");
}

TEST(OptionsDialog, MonochromeHasFiveLines) {
  sandbox box;
  screen_dump d = box.run("Esc Enter", {"--mono"});
  EXPECT_EQ(d.text(2, 3, 23), dialog_row(" Double Strike  OFF", 23));
  EXPECT_EQ(d.text(2, 7, 23), dialog_row(" Save Options", 23));
  EXPECT_EQ(d.text(2, 8, 23), "└" + repeat("─", 21) + "┘");
  EXPECT_EQ(d.attr_text(3, 4, 21), repeat("07", 21));
  screen_dump flipped = box.run("Esc Enter Enter", {"--mono"});
  EXPECT_EQ(flipped.text(2, 3, 23), dialog_row(" Double Strike  ON", 23));
  EXPECT_EQ(flipped.attr_text(3, 3, 21), repeat("70", 21));  // the bar stays on its line
}

TEST(OptionsDialog, ColourOffAndOnRedrawsTheBar) {
  sandbox box;
  screen_dump off = box.run("Esc Enter Enter");
  EXPECT_EQ(off.text(2, 3, 23), dialog_row(" Color          OFF", 23));
  EXPECT_EQ(off.attr_text(0, 0, 4), repeat("07", 4));  // the bar in monochrome
  EXPECT_EQ(off.attr_text(3, 4, 21), repeat("07", 21));
  EXPECT_EQ(off.attr_text(2, 1, 9), repeat("70", 9));  // Options still marked
  screen_dump on = box.run("Esc Enter Enter Enter");
  EXPECT_EQ(on.text(2, 3, 23), dialog_row(" Color          ON", 23));
  EXPECT_EQ(on.attr_text(0, 0, 4), repeat("1B", 4));
  EXPECT_EQ(on.attr_text(3, 4, 21), repeat("1B", 21));
}

TEST(OptionsDialog, FlagsAndPrinterPort) {
  sandbox box;
  screen_dump d = box.run("Esc Enter Down Enter Down Enter Down Down Enter");
  EXPECT_EQ(d.text(2, 4, 23), dialog_row(" Double Strike  ON", 23));
  EXPECT_EQ(d.text(2, 5, 23), dialog_row(" Id Increment   ON", 23));
  EXPECT_EQ(d.text(2, 7, 23), dialog_row(" Printer Port   LPT2", 23));
  screen_dump back = box.run("Esc Enter Up Up Enter Enter");
  EXPECT_EQ(back.text(2, 7, 23), dialog_row(" Printer Port   LPT1", 23));
}

TEST(OptionsDialog, OwnerFillPromptAndWidths) {
  sandbox box;
  screen_dump prompt = box.run("Esc Enter Down Down Down Enter");
  EXPECT_EQ(prompt.text(4, 7, 38),
            "┌" + repeat("─", 11) + " Owner's Name " + repeat("─", 11) + "┐");
  EXPECT_EQ(prompt.attr_text(4, 7, 1), "30");
  std::string name30 = "Abcdefghij Klmnopqrst Uvwxyz12";
  screen_dump wide = box.run("Esc Enter Down Down Down Enter \"" + name30 + "\" Enter");
  EXPECT_EQ(wide.text(2, 2, 49), "┬" + repeat("─", 47) + "┬");
  EXPECT_EQ(wide.text(2, 6, 49), dialog_row(" Owner Fill     " + name30, 49));
  // Esc still keeps what was typed, and the label's owner takes it.
  screen_dump esc = box.run("Esc Enter Down Down Down Enter \"Pat\" Esc");
  EXPECT_EQ(esc.text(2, 6, 23), dialog_row(" Owner Fill     Pat", 23));
  screen_dump owner = box.run("Esc Enter Down Down Down Enter \"Pat\" Esc Esc Right Right Enter");
  EXPECT_EQ(owner.text(10, 1, 30), padded("Pat", 30));
  // On a monochrome display the prompt stands a row higher (line 3).
  screen_dump mono = box.run("Esc Enter Down Down Enter", {"--mono"});
  EXPECT_EQ(mono.text(4, 6, 3), "┌" + repeat("─", 2));
}

TEST(OptionsDialog, SaveOptionsWritesTheFile) {
  user_options_taken_after taken;
  sandbox box;
  // No options file anywhere: saved to the user's settings folder.
  screen_dump d = box.run("Esc Enter Down Enter Up Up Enter");
  EXPECT_FALSE(box.exists("zentrov.opt"));
  std::string bytes = file_bytes(user_options_path());
  ASSERT_EQ(bytes.size(), 93u);
  EXPECT_EQ(bytes.substr(53, 4), std::string("\x01\x00\x01\x00", 4));
  EXPECT_EQ(d.attr_text(3, 8, 21), repeat("70", 21));  // back on Save Options
  // The next start reads it.
  screen_dump next = box.run("Esc Enter");
  EXPECT_EQ(next.text(2, 4, 23), dialog_row(" Double Strike  ON", 23));
}

TEST(OptionsDialog, LeavingSidewaysAndComingBack) {
  sandbox box;
  screen_dump right = box.run("Esc Enter Right");
  EXPECT_EQ(right.text(14, 2, 8), "┬──────┬");  // File's pull-down, opened at once
  EXPECT_EQ(right.attr_text(14, 1, 6), repeat("70", 6));
  screen_dump left = box.run("Esc Enter Left");
  EXPECT_EQ(left.attr_text(50, 1, 6), repeat("70", 6));  // Quit marked, waiting
  EXPECT_EQ(left.text(2, 3, 1), " ");
  screen_dump again = box.run("Esc Enter Down Down Esc Enter");
  EXPECT_EQ(again.attr_text(3, 5, 21), repeat("70", 21));  // on Id Increment
}

TEST(OptionsDialog, F1ShowsEachLinesHelp) {
  sandbox box;
  box.with_help();
  struct help_case {
    const char* keys;
    const char* start;
  };
  const help_case cases[] = {
      {"F1", "Color ON shows"},
      {"Down F1", "Double Strike ON"},
      {"Down Down F1", "Id Increment ON"},
      {"Up Up Up F1", "Owner Fill is the"},
      {"Up Up F1", "The printer port"},
      {"Up F1", "Save Options writes"},
  };
  for (const help_case& c : cases) {
    screen_dump d = box.run(std::string("Esc Enter ") + c.keys);
    std::string s = c.start;
    EXPECT_EQ(d.text(25, 9, static_cast<int>(s.size())), s) << c.keys;
  }
  screen_dump owner = box.run("Esc Enter Down Down Down Enter F1");
  EXPECT_EQ(owner.text(25, 9, 18), "The name that new ");
}

// The title screen.
TEST(TitleScreen, Cells) {
  sandbox box;
  screen_dump d = box.run("F1");  // F1 holds the title up: no topic is selected yet
  EXPECT_EQ(d.rows[0], "╔" + repeat("═", 78) + "╗");
  EXPECT_EQ(d.rows[24], "╚" + repeat("═", 78) + "╝");
  EXPECT_EQ(d.text(1, 5, 78), padded(std::string(26, ' ') + "VORQUELIMBANDROSTEZANUPHYL", 78));
  EXPECT_EQ(d.text(1, 6, 78), padded(std::string(33, ' ') + "VERSION 1.00", 78));
  EXPECT_EQ(d.attr_text(27, 5, 26), repeat("1E", 26));
  EXPECT_EQ(d.attr_text(1, 9, 10), repeat("1B", 10));
  EXPECT_EQ(d.attr_text(0, 0, 2), "1E1E");
  // Maker lines, the notice and the rights line fill their rows.
  for (int r : {9, 10, 11, 12, 23}) EXPECT_NE(d.text(1, r, 78), std::string(78, ' ')) << r;
  for (int r = 18; r <= 20; ++r) EXPECT_EQ(d.text(1, r, 78).substr(75), "   ") << r;
  for (int r = 18; r <= 20; ++r) EXPECT_NE(d.text(1, r, 75).back(), ' ') << r;
  EXPECT_EQ(d.text(1, 21, 78).substr(33), std::string(45, ' '));
  EXPECT_NE(d.text(1, 21, 33).back(), ' ');
  screen_dump m = box.run("F1", {"--mono"});
  EXPECT_EQ(m.attr_text(27, 5, 26), repeat("0F", 26));
  EXPECT_EQ(m.attr_text(1, 9, 10), repeat("07", 10));
  EXPECT_EQ(m.attr_text(0, 0, 2), "0707");
}

TEST(TitleScreen, KeyClosesItWithoutReachingTheMenu) {
  sandbox box;
  for (const char* keys : {"Enter", "F1 Enter", "Down"}) {
    screen_dump d = box.run(keys);
    EXPECT_EQ(d.text(0, 0, 1), "┌") << keys;
    EXPECT_EQ(d.text(2, 2, 1), "─") << keys;  // no dialog opened
    EXPECT_EQ(d.ended, "keys") << keys;
  }
}

TEST(TitleScreen, ClosesAfterFifteenSeconds) {
  sandbox box;
  screen_dump still = box.run("Pause:14.5 F1");
  EXPECT_EQ(still.text(0, 0, 1), "╔");
  screen_dump gone = box.run("Pause:15.2 F1");
  EXPECT_EQ(gone.text(0, 0, 1), "┌");
  // With no key at all the menu comes up by itself.
  screen_dump none = box.run("");
  EXPECT_EQ(none.text(0, 0, 1), "┌");
}

// One user, from the title screen to Quit.
TEST(UserJourney, OptionsLabelSaveNewLoadPrintDisplayQuit) {
  user_options_taken_after taken;
  sandbox box;
  std::string keys =
      // Title, then Options: id increment on, owner fill, save options.
      "Esc Enter Down Down Enter Down Enter \"Pat Doe\" Enter Down Down Enter Esc "
      // Edit: the owner is filled in; type the id, a title, a date and songs.
      "Right Right Enter Tab \"0041\" \"Blue Train\" Enter \"The Quartet\" PgDn "
      "\"031588\" F1 Down Enter Enter \"Opening\" \"    \" Enter \"125\" "
      // Save, start afresh (id 0042), load it back.
      "F7 \"tape41.lbl\" Enter F4 F8 \"tape41.lbl\" Enter "
      // Print (keys typed ahead would be taken by the print's Esc check, so
      // the user waits for it), display, quit.
      "Esc Right Down Enter Pause:2 Esc Down Down Enter \"x\" Esc Right Enter";
  screen_dump d = box.run(keys, {"--lpt1", box.path("out.prn"), "--date", "1989-03-05"});
  EXPECT_EQ(d.ended, "exit 0") << d.raw;
  EXPECT_EQ(d.beeps, 0) << d.raw;
  std::string opt = file_bytes(user_options_path());
  ASSERT_EQ(opt.size(), 93u);
  EXPECT_EQ(opt.substr(57, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(opt.substr(59, 30), padded("Pat Doe", 30));
  label_record l = label_of()
                       .owner("Pat Doe")
                       .tape_id("0041")
                       .title_a("Blue Train")
                       .artist_a("The Quartet")
                       .date_a("031588")
                       .nr_a("Dolby B")
                       .song_a(0, "Opening", "0125");
  EXPECT_EQ(box.read("TAPE41.LBL"), label_file_text(l));
  std::string printed = box.read("out.prn");
  EXPECT_NE(printed.find("| Tape 0041 "), std::string::npos);
  EXPECT_NE(
      printed.find("| [A] Blue Train                       The Quartet                  |\r\n"),
      std::string::npos);
  EXPECT_NE(printed.find("|  1. Opening                0125"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\x0c\x1b@");
}

// Where the options come from and go to: this folder's file, else the
// user's settings folder (XDG_CONFIG_HOME, else ~/.config).
TEST(OptionsPlaces, FolderFirstThenTheUsersSettings) {
  const std::string off = options_file_bytes(1, 0, 0, "", 0),
                    on = options_file_bytes(1, 1, 0, "", 0);
  const std::string show = "Esc Enter", toggle_and_save = "Esc Enter Down Enter Up Up Enter";
  struct row {
    const char* name;
    const char* here;      // this folder's file: "", "off" or "on"
    const char* user;      // the user's
    bool use_xdg;          // XDG_CONFIG_HOME set, else only HOME
    const char* shown;     // double strike as the dialog shows it at start
    const char* saved_to;  // "here" or "user"
  } rows[] = {
      {"only this folder", "on", "", true, "ON", "here"},
      {"only the user's", "", "on", true, "ON", "user"},
      {"both: this folder wins", "off", "on", true, "OFF", "here"},
      {"none: saved to the user's", "", "", true, "OFF", "user"},
      {"none, HOME only", "", "", false, "OFF", "user"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sandbox box, home;
    std::string config = r.use_xdg ? home.path("xdg") : home.path(".config");
    std::string env = (r.use_xdg ? "XDG_CONFIG_HOME=" + home.path("xdg") : "-u XDG_CONFIG_HOME") +
                      " HOME=" + home.dir();
    std::string user_file = config + "/zentrov/zentrov.opt";
    auto bytes_of = [&](const char* which) { return std::string(which) == "on" ? on : off; };
    if (*r.here) box.write("zentrov.opt", bytes_of(r.here));
    if (*r.user) {
      std::filesystem::create_directories(config + "/zentrov");
      std::ofstream(user_file, std::ios::binary) << bytes_of(r.user);
    }
    EXPECT_EQ(box.run(show, {}, env).text(2, 4, 23),
              dialog_row(std::string(" Double Strike  ") + r.shown, 23));
    std::string before_here = box.read("zentrov.opt"), before_user = file_bytes(user_file);
    box.run(toggle_and_save, {}, env);
    std::string saved =
        std::string(r.saved_to) == "here" ? box.read("zentrov.opt") : file_bytes(user_file);
    ASSERT_EQ(saved.size(), 93u);
    EXPECT_EQ(saved, std::string(r.shown) == "ON" ? off : on);  // toggled
    // The other place is as it was.
    if (std::string(r.saved_to) == "here")
      EXPECT_EQ(file_bytes(user_file), before_user);
    else
      EXPECT_EQ(box.read("zentrov.opt"), before_here);
    if (!*r.user && std::string(r.saved_to) == "user") {
      // A new settings folder is the user's alone, and so is the file in it.
      struct stat folder {
      }, file{};
      ASSERT_EQ(::stat((config + "/zentrov").c_str(), &folder), 0);
      ASSERT_EQ(::stat(user_file.c_str(), &file), 0);
      EXPECT_EQ(folder.st_mode & 0777, 0700u);
      EXPECT_EQ(file.st_mode & 0777, 0600u);
    }
  }
}

TEST(OptionsPlaces, AFolderThatTakesNoFileSaysSo) {
  sandbox box, home;
  std::filesystem::create_directories(home.path("xdg/zentrov"));
  ::chmod(home.path("xdg/zentrov").c_str(), 0555);
  std::string as_other = as_ordinary_user(box);
  if (::geteuid() == 0) {
    ::chmod(box.dir().c_str(), 0777);
    ::chmod(home.dir().c_str(), 0755);
    ::chown(home.path("xdg").c_str(), 65534, 65534);
    ::chown(home.path("xdg/zentrov").c_str(), 65534, 65534);
  }
  std::string out =
      command_output(as_other + "env XDG_CONFIG_HOME=" + home.path("xdg") + " " + headless_for_ordinary_user() +
                     " --dir " + box.dir() + " 'Esc Enter Up Enter' 2>&1");
  EXPECT_NE(out.find(" Can't open options file. "), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(home.path("xdg/zentrov/zentrov.opt")));
  ::chmod(home.path("xdg/zentrov").c_str(), 0755);
}

}  // namespace
