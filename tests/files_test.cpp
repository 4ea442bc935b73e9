// File names, label files, and the Save and Load prompts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editor/file_name.h"
#include "editor/label_files.h"
#include "files/label_file.h"
#include "label/label.h"
#include "screen/window.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Each field text is copied as 12 raw bytes, so a new row needs at least 12 bytes, counting its
// terminator, or the copy reads past the literal.
struct name_case {
  const char* field;
  const char* name;  // null: refused
};

TEST(FileNameCheck, EightDotThreeRules) {
  // The pairs mark where the rules change: eight letters pass and nine fail, LPT3 and COM4 are
  // refused while LPT4 and COM5 are ordinary names. A device name counts only before the dot, so
  // NUL.LBL fails and LBL.PRN passes. The \x82 row is split into two literals because a B straight
  // after it would be read as part of the hex escape.
  const name_case cases[] = {
      {"  TAPE1.LBL ", "TAPE1.LBL"},
      {"ABCDEFGH    ", "ABCDEFGH"},
      {"ABCDEFGHI   ", nullptr},
      {"ABCDEFGH.ABC", "ABCDEFGH.ABC"},
      {"ABC.DEFG    ", nullptr},
      {"X.Y.Z       ", nullptr},
      {"A B         ", nullptr},
      {".ABC        ", nullptr},
      {"A:B         ", nullptr},
      {"A\\B         ", nullptr},
      {"A*          ", nullptr},
      {"A,B         ", nullptr},
      {"ABC.        ", "ABC"},  // on DOS the same name as "ABC"
      {"ABCDEFGH.   ", "ABCDEFGH"},
      {"PRN         ", nullptr},
      {"prn.lbl     ", nullptr},
      {"LPT1        ", nullptr},
      {"lpt2.txt    ", nullptr},
      {"LPT3        ", nullptr},
      {"AUX         ", nullptr},
      {"CON.        ", nullptr},
      {"NUL.LBL     ", nullptr},
      {"COM1        ", nullptr},
      {"COM4.X      ", nullptr},
      {"LPT4        ", "LPT4"},
      {"COM5        ", "COM5"},
      {"PRNT        ", "PRNT"},
      {"LBL.PRN     ", "LBL.PRN"},
      {"A           ", "A"},
      {"    X       ", "X"},
      {"A+B         ", nullptr},
      {"A\x82"
       "B        ",
       nullptr},
      {"!#$%&'()-@^_", nullptr},
      {"!#$%&'(.)-@ ", "!#$%&'(.)-@"},
  };
  for (const name_case& c : cases) {
    // The one scripted key answers the error box of a refused name, which is why run returns true
    // for refused rows too.
    program p("\"x\"");
    std::memcpy(file_name_field, c.field, 12);
    int r = 0;
    EXPECT_TRUE(p.run([&] { r = file_name_check(); })) << c.field;
    if (c.name) {
      EXPECT_EQ(r, 0) << c.field;
      EXPECT_STREQ(file_name, c.name) << c.field;
      // An accepted name is also written back to the field, moved to the left and padded: "    X
      // " becomes X and eleven blanks, and "ABC." loses its dot.
      EXPECT_EQ(std::string(file_name_field), padded(c.name, 12)) << c.field;
      EXPECT_EQ(p.beeps(), 0) << c.field;
    } else {
      EXPECT_EQ(r, -1) << c.field;
      // A refused name stays as it was typed, so that the user can correct it. The explicit length
      // of 12 keeps the comparison going past a zero byte.
      EXPECT_EQ(std::string(file_name_field, 12), std::string(c.field, 12)) << c.field;
      EXPECT_EQ(p.beeps(), 1) << c.field;
    }
  }
  // No keys this time: the run ends with the message still on the screen, where live_text can read
  // it.
  program p;
  std::memcpy(file_name_field, "A B         ", 12);
  p.run([] { file_name_check(); });
  EXPECT_EQ(live_text(51, 20, 20), " Invalid file name. ");
}

// A label with something different in every field.
label_record full_label() {
  // Distinct texts make a swapped or shifted field show up when a loaded label is compared with
  // the saved one.
  label_of l;
  l.owner("Owner name with \x82 and \xE1")
      .tape_id("0042")
      .eq("70 uSec")
      .title_a("Title A")
      .title_b("Title B that fills thirty ch.")
      .artist_a("Artist A")
      .artist_b("Artist B")
      .date_a("031588")
      .date_b("12")
      .nr_a("Dolby B")
      .nr_b("DBX");
  // Counts stay four digits wide and differ between the sides: song 14 has 1013 on side A and 2013
  // on side B.
  for (int i = 0; i < song_lines; ++i) {
    l.song_a(i, "A song " + std::to_string(i + 1), std::to_string(1000 + i));
    l.song_b(i, "B song " + std::to_string(i + 1), std::to_string(2000 + i));
  }
  return l;
}

TEST(LabelFile, SaveWritesSeventyLinesAndLoadsBackIdentical) {
  // One script serves both prompts: the first name and Enter go to the save, the second pair to
  // the load.
  program p("\"out.lbl\" Enter \"out.lbl\" Enter");
  in_sandbox dir;
  current_label = full_label();
  label_record saved = current_label;
  EXPECT_TRUE(p.run([] { label_save(2, 1); }));
  std::string bytes = dir.box().read("OUT.LBL");
  EXPECT_EQ(bytes, label_file_text(saved));
  size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  EXPECT_EQ(lines, 70u);
  // Without this the comparison below would pass even if the load did nothing, since the label
  // would still be in memory.
  label_clear(&current_label, 1);
  label_mark_unchanged();  // a changed one would ask first
  EXPECT_TRUE(p.run([] { label_load(2, 2); }));
  // Comparing raw bytes covers the padding blanks and the terminators as well as the visible text.
  EXPECT_EQ(std::memcmp(&current_label, &saved, sizeof saved), 0);
  EXPECT_EQ(p.beeps(), 0);
  EXPECT_EQ(win_newest, nullptr);
  // Nothing but the label is left in the directory.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.box().dir()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Each piece keeps its line ending, so join gives back the same bytes. A last piece without a line
// feed is kept too: "a\r\nb" gives "a\r\n" and "b", and an empty file gives no pieces.
std::vector<std::string> split_lines(const std::string& file) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < file.size(); ++i)
    if (file[i] == '\n') {
      out.push_back(file.substr(start, i + 1 - start));
      start = i + 1;
    }
  if (start < file.size()) out.push_back(file.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& s : lines) out += s;
  return out;
}

struct load_case {
  const char* name;
  std::string file;
  const char* message;  // null: loads
};

TEST(LabelFile, LoadCases) {
  label_record l = full_label();
  std::vector<std::string> lines = split_lines(label_file_text(l));
  // Lines are counted from 1 here, so 1 is the header and 70 the closing EOF line. The change is
  // made to a copy, which leaves lines intact for the next case.
  auto with = [&](int line, const std::string& text) {
    std::vector<std::string> v = lines;
    v[static_cast<size_t>(line - 1)] = text;
    return join(v);
  };
  // Drops the EOF line and leaves 69.
  std::vector<std::string> no_end(lines.begin(), lines.end() - 1);
  std::vector<std::string> extra = lines;
  extra.insert(extra.begin() + 20, "extra\r\n");
  std::string lf_only;
  for (char c : label_file_text(l))
    if (c != '\r') lf_only += c;
  std::string file = label_file_text(l);
  const load_case cases[] = {
      {"as saved", file, nullptr},
      {"LF alone", lf_only, nullptr},
      {"any header", with(1, "Some other program 9.99\r\n"), nullptr},
      {"empty header", with(1, "\r\n"), nullptr},
      {"EOF with more after it", with(70, "EOF and then some\r\n"), nullptr},
      {"eof in small letters", with(70, "eof\r\n"), " Can't read label file. "},
      {"EOF without its line feed", with(70, "EOF"), " Unexpected eof encountered. "},
      {"69 lines", join(no_end), " Unexpected eof encountered. "},
      {"empty file", "", " Unexpected eof encountered. "},
      {"71 lines", join(extra), " Can't read label file. "},
      {"Ctrl-Z in the middle", file.substr(0, 500) + "\x1A" + file.substr(500),
       " Unexpected eof encountered. "},
  };
  for (const load_case& c : cases) {
    program p("\"in.lbl\" Enter");
    in_sandbox dir;
    dir.box().write("IN.LBL", c.file);
    label_clear(&current_label, 1);
    // Copies 15 characters without the terminator, so the blanks after them and the field's own
    // end stay in place. The text marks the label so that a load that changed it before failing is
    // noticed.
    std::memcpy(current_label.title_a, "Before the load", 15);
    label_mark_unchanged();  // a changed one would ask first
    // Taken after the marker is set, because a failed load has to leave exactly this state.
    label_record before = current_label;
    bool returned = p.run([] { label_load(2, 2); });
    if (!c.message) {
      EXPECT_TRUE(returned) << c.name;
      EXPECT_EQ(std::memcmp(&current_label, &l, sizeof l), 0) << c.name;
    } else {
      EXPECT_FALSE(returned) << c.name;  // the message waits for a key
      int n = static_cast<int>(std::strlen(c.message));
      EXPECT_EQ(live_text(error_text_col(c.message), 20, n), c.message) << c.name;
      // A failure found only at the last line, as with 69 lines, must still leave the current
      // label untouched, although the lines before it could be read.
      EXPECT_EQ(std::memcmp(&current_label, &before, sizeof before), 0) << c.name;
    }
  }
}

TEST(LabelFile, FieldLinesOfOtherLengths) {
  label_record l = full_label();
  std::vector<std::string> lines = split_lines(label_file_text(l));
  // These indexes count from 0, so lines[1] is the file's second line, the one after the header.
  lines[1] = "Short\r\n";                    // owner
  lines[2] = "\r\n";                         // tape id
  lines[3] = std::string(50, 'T') + "\r\n";  // title A, too long
  lines[7] = "Equalised\r\n";                // eq, side A
  lines[40] = "70\r\n";                      // eq again, shorter
  lines[8] = "Caf\x82 \xE9t\xE9 \x1b\r\n";   // first song, high bytes and ESC
  program p("\"in.lbl\" Enter");
  in_sandbox dir;
  dir.box().write("IN.LBL", join(lines));
  EXPECT_TRUE(p.run([] { label_load(2, 2); }));
  EXPECT_EQ(std::string(current_label.owner), padded("Short", 30));
  EXPECT_EQ(std::string(current_label.tape_id), "    ");
  EXPECT_EQ(std::string(current_label.title_a), std::string(30, 'T'));
  // The file holds eq once for each side but the label has one field for both. The second line
  // overwrites only as many characters as it has: "Equalised " with "70" laid over its start gives
  // "70ualised ".
  EXPECT_EQ(std::string(current_label.eq), "70ualised ");
  // The ten characters arrive unchanged, ESC included, and 20 blanks fill the field to 30.
  EXPECT_EQ(std::string(current_label.songs_a[0]),
            std::string("Caf\x82 \xE9t\xE9 \x1b") + std::string(20, ' '));
  // This line was not altered; it shows that the 50 letters of the title did not spill into
  // another field.
  EXPECT_EQ(std::string(current_label.artist_a), padded("Artist A", 28));
}

TEST(LabelFile, NamesOnTheDiskInAnyCase) {
  // The typed name is the same each time and only the spelling in the directory changes, so on a
  // file system that tells case apart the load has to match names without regard to it.
  for (const char* on_disk : {"TAPE1.LBL", "tape1.lbl", "Tape1.Lbl"}) {
    program p("\"tape1.lbl\" Enter");
    in_sandbox dir;
    label_record l = full_label();
    dir.box().write(on_disk, label_file_text(l));
    EXPECT_TRUE(p.run([] { label_load(2, 2); })) << on_disk;
    EXPECT_EQ(std::memcmp(&current_label, &l, sizeof l), 0) << on_disk;
  }
}

// The prompts, as the user meets them from the File menu.
screen_dump file_menu(const sandbox& box, const std::string& keys,
                      std::vector<std::string> args = {"--attrs"}) {
  // These keys stop on Save, the first entry, so a test adds Enter for the Save prompt or Down
  // Enter for Load. A caller that passes its own args replaces the default and must repeat --attrs
  // if it reads colours.
  return box.run("Esc Right Down " + keys, std::move(args));
}

TEST(FilePrompt, WindowAndColours) {
  sandbox box;
  screen_dump d = file_menu(box, "Enter \"ab\"");
  EXPECT_EQ(d.text(16, 4, 20), "┌─ Save Filename ──┐");
  EXPECT_EQ(d.text(16, 5, 20), "│ AB               │");
  EXPECT_EQ(d.text(16, 6, 20), "└──────────────────┘");
  EXPECT_EQ(d.attr_text(16, 4, 1), "30");
  // Each cell gives two hex digits, so the 12 cells of the field make 24 characters.
  EXPECT_EQ(d.attr_text(18, 5, 12), "303030303030303030303030");  // its bar colour is the same
  screen_dump m = file_menu(box, "Down Enter", {"--attrs", "--mono"});
  EXPECT_EQ(m.text(16, 5, 20), "┌─ Load Filename ──┐");
  EXPECT_EQ(m.attr_text(16, 5, 1), "07");
  // From the label editor the prompt stands at column 28, row 8.
  screen_dump e = box.run("Esc Right Right Enter F7");
  EXPECT_EQ(e.text(28, 8, 20), "┌─ Save Filename ──┐");
}

TEST(FilePrompt, EndingKeys) {
  struct prompt_case {
    const char* name;
    const char* keys;
    int beeps;
    bool prompt_open;
  };
  const prompt_case cases[] = {
      {"Esc closes it", "Enter \"abc\" Esc", 0, false},
      {"Enter on a blank name does nothing", "Enter Enter", 0, false},
      {"F2 beeps and stays", "Enter F2", 1, true},
      {"Tab stays on the field", "Enter Tab", 0, true},
      {"PgDn and Home stay", "Enter PgDn Home", 0, true},
  };
  for (const prompt_case& c : cases) {
    sandbox box;
    screen_dump d = file_menu(box, c.keys);
    EXPECT_EQ(d.beeps, c.beeps) << c.name;
    // The first three cells of the top border are enough to tell whether the prompt is still drawn
    // over the pull-down.
    EXPECT_EQ(d.text(16, 4, 3) == "┌─ ", c.prompt_open) << c.name << "\n" << d.raw;
    EXPECT_EQ(d.text(14, 3, 8), "│ Save │") << c.name;  // the pull-down is still there
  }
}

TEST(FilePrompt, F1ShowsTheFileNameHelp) {
  sandbox box;
  box.with_help();
  screen_dump s = file_menu(box, "Enter F1");
  // Both help texts begin with "Type the name ", and 20 cells reach just far enough to tell them
  // apart.
  EXPECT_EQ(s.text(25, 9, 20), "Type the name to sav");
  screen_dump l = file_menu(box, "Down Enter F1");
  EXPECT_EQ(l.text(25, 9, 20), "Type the name of the");
}

TEST(FilePrompt, NameIsOfferedAgainAndInsertModeIsPerPrompt) {
  sandbox box;
  // Save prompt: type, switch insert on, Esc. Save again: insert on, so x
  // goes in front. Load prompt: its own mode, overwrite, so y replaces.
  screen_dump d = file_menu(box, "Enter \"abc\" Ins Esc Enter \"x\" Esc Down Enter \"y\"");
  EXPECT_EQ(d.text(16, 5, 20), "┌─ Load Filename ──┐");
  // The name goes from ABC to XABC in the second Save prompt, and Esc keeps it. Y then replaces
  // the X; had insert mode carried over to Load, this would read YXABC.
  EXPECT_EQ(d.text(16, 6, 20), "│ YABC             │");
}

TEST(FilePrompt, SavingAskedBeforeOverwriting) {
  sandbox box;
  box.write("TAPE1.LBL", "old contents\r\n");
  screen_dump ask = file_menu(box, "Enter \"tape1.lbl\" Enter \"q\" F5", {"--attrs"});
  EXPECT_EQ(ask.text(16, 4, 35), "┌──────────── VERIFY ─────────────┐");
  EXPECT_EQ(ask.text(16, 5, 35), "│ Overwrite file TAPE1.LBL? [Y/N] │");
  EXPECT_EQ(ask.attr_text(17, 5, 1), "34");
  // q and F5 are no answer to the question: each beeps once and the box stays open.
  EXPECT_EQ(ask.beeps, 2);
  for (const char* no : {"n", "N", "Esc"}) {
    // A script names special keys bare and puts typed characters in quotes, so the letters need
    // quotes and Esc must not have them.
    std::string key = std::string(no) == "Esc" ? "Esc" : "\"" + std::string(no) + "\"";
    screen_dump d = file_menu(box, "Enter \"tape1.lbl\" Enter " + key);
    EXPECT_EQ(box.read("TAPE1.LBL"), "old contents\r\n") << no;
    EXPECT_EQ(d.beeps, 0);
  }
  for (const char* yes : {"y", "Y"}) {
    // Put back on each round, because the first yes has already replaced the file.
    box.write("TAPE1.LBL", "old contents\r\n");
    file_menu(box, std::string("Enter \"tape1.lbl\" Enter \"") + yes + "\"");
    // The first 52 characters are the whole header line, enough to show that a label took the
    // place of the old contents.
    EXPECT_EQ(box.read("TAPE1.LBL").substr(0, 52),
              "Vorquelimbandrostezanuphyl Label File - Version 1.00")
        << yes;
  }
  // A new name is saved without a question.
  screen_dump n = file_menu(box, "Enter \"new.lbl\" Enter");
  EXPECT_TRUE(box.exists("NEW.LBL"));
  EXPECT_EQ(n.beeps, 0);
}

TEST(FilePrompt, DiskMessages) {
  sandbox box;
  screen_dump missing = file_menu(box, "Down Enter \"none.lbl\" Enter");
  EXPECT_EQ(missing.text(51, 20, 17), " File not found. ");
  EXPECT_EQ(missing.beeps, 1);
  screen_dump bad = file_menu(box, "Enter \"a b\" Enter");
  EXPECT_EQ(bad.text(51, 20, 20), " Invalid file name. ");
  // The same name goes through both prompts, and neither may create the file while the drive is
  // not ready.
  for (const char* keys : {"Enter \"new.lbl\" Enter", "Down Enter \"new.lbl\" Enter"}) {
    screen_dump d = file_menu(box, keys, {"--drive-not-ready"});
    EXPECT_EQ(d.text(51, 20, 23), " Drive C: is not ready ") << keys;
    EXPECT_FALSE(box.exists("NEW.LBL"));
  }
}

TEST(FilePrompt, FailedSaveKeepsTheOldFileByteForByte) {
  sandbox box;
  std::string old = label_file_text(full_label());
  box.write("TAPE1.LBL", old);
  // The limit makes the write fail after the user has agreed to overwrite, the moment when a save
  // that wrote straight into the old file would already have destroyed it.
  screen_dump d = file_menu(box, "Enter \"tape1.lbl\" Enter \"y\"", {"--file-size-limit", "1000"});
  EXPECT_EQ(d.text(51, 20, 25), " Can't write label file. ") << d.raw;
  EXPECT_EQ(box.read("TAPE1.LBL"), old);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(box.dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // the temporary file is gone
}

}  // namespace
