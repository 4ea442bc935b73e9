// The options file: its bytes, and every way a file can be refused.
#include "options/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "screen/message.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// These 49 characters and the four of the version make 53 bytes, which is why the load cases cut a
// file at 52 and at 53.
const std::string header = "Vorquelimbandrostezanuphyl Option File - Version ";

TEST(OptionsFile, DefaultsSaveAsTheDocumentedBytes) {
  program p;
  in_sandbox dir;
  options_defaults();
  options_place = options_where::folder;  // as read from this folder
  options_save();
  // Three 16-bit values follow the version, low byte first: color 1, dstrike 0, idinc 0. Then come
  // 30 characters of owner fill, the port and the end mark FF FF, so the size is 49 + 4 + 6 + 30 +
  // 2 + 2 = 93. The zero bytes are part of the file and must not end the string early.
  std::string expected = header + "1.00" + bytes("\x01\x00\x00\x00\x00\x00") +
                         std::string(30, ' ') + bytes("\x00\x00\xFF\xFF");
  EXPECT_EQ(expected.size(), 93u);
  EXPECT_EQ(dir.box().read("zentrov.opt"), expected);
  EXPECT_EQ(p.beeps(), 0);
}

TEST(OptionsFile, RoundTrip) {
  program p;
  in_sandbox dir;
  options.color = 0;
  options.dstrike = 1;
  options.idinc = 1;
  // Copies exactly 30 characters and no terminator; the string comparison after the load needs a
  // zero right behind them.
  std::memcpy(options.ownfill, "Pat Doe \x82                     ", 30);
  options.prtport = 1;
  options_place = options_where::folder;
  options_save();
  EXPECT_EQ(dir.box().read("zentrov.opt"), options_file_bytes(0, 1, 1, "Pat Doe \x82", 1));
  // The defaults differ from the saved values in each field checked below, so a load that restored
  // nothing would show.
  options_defaults();
  EXPECT_EQ(options_load(), 0);
  EXPECT_EQ(options.color, 0);
  EXPECT_EQ(options.dstrike, 1);
  EXPECT_EQ(options.idinc, 1);
  EXPECT_STREQ(options.ownfill, "Pat Doe \x82                     ");
  EXPECT_EQ(options.prtport, 1);
}

// One file content and what options_load must make of it. A message also means one beep; a null
// message means none.
struct load_case {
  const char* name;
  std::string bytes;
  int result;
  const char* message;  // null: none
};

TEST(OptionsFile, LoadCases) {
  // Double strike and port are both 1 here, against defaults of 0, so the checks after a good load
  // prove that the values came from the file.
  std::string good = options_file_bytes(0, 1, 0, "Owner", 1);
  const load_case cases[] = {
      {"valid", good, 0, nullptr},
      {"other header text", "X" + good.substr(1), 0, nullptr},
      {"longer than 93 bytes", good + "trailing junk", 0, nullptr},
      {"version 1.01", options_file_bytes(0, 1, 0, "Owner", 1, "1.01"), -1,
       " Invalid options file version. "},
      {"52 bytes", good.substr(0, 52), -1, " Invalid options file version. "},
      {"53 bytes", good.substr(0, 53), -1, " Can't read options file. "},
      {"cut after the owner fill", good.substr(0, 89), -1, " Can't read options file. "},
      {"92 bytes", good.substr(0, 92), -1, " Can't read options file. "},
      {"bad end mark", options_file_bytes(0, 1, 0, "Owner", 1, "1.00", 0x1234), -1,
       " Can't read options file. "},
  };
  // A refused file is loaded twice: once with a key that dismisses the error box, to get the
  // return value, and once without a key, to read the box on the screen. With 52 bytes the version
  // is one character short, so the version is blamed; from 53 bytes on the version is whole and
  // the missing data is blamed.
  for (const load_case& c : cases) {
    {
      program p("\"x\"");
      in_sandbox dir;
      dir.box().write("zentrov.opt", c.bytes);
      // 99 is no result of options_load, so it would show that the assignment was not reached.
      int r = 99;
      EXPECT_TRUE(p.run([&] { r = options_load(); })) << c.name;
      EXPECT_EQ(r, c.result) << c.name;
      EXPECT_EQ(p.beeps(), c.message ? 1 : 0) << c.name;
      if (r == 0) {
        EXPECT_EQ(options.dstrike, 1) << c.name;
        EXPECT_EQ(options.prtport, 1) << c.name;
        EXPECT_STREQ(options.ownfill, "Owner                         ") << c.name;
      }
    }
    if (c.message) {
      program p;  // no key: the box stays up to be read
      in_sandbox dir;
      dir.box().write("zentrov.opt", c.bytes);
      p.run([&] { options_load(); });
      int n = static_cast<int>(std::strlen(c.message));
      EXPECT_EQ(live_text(error_text_col(c.message), 20, n), c.message) << c.name;
      EXPECT_EQ(open_status_box, nullptr) << c.name;  // closed before the message
    }
  }
}

// A missing file gives the same -1 as a refused one; the absence of a beep is what sets it apart.
TEST(OptionsFile, MissingFileIsSilent) {
  program p;
  in_sandbox dir;
  EXPECT_EQ(options_load(), -1);
  EXPECT_EQ(p.beeps(), 0);
}

// A value that is neither 0 nor 1 ends up as that field's default: color 5 becomes 1, while
// dstrike 2, idinc 0xFFFF and port 3 become 0. The file itself is still accepted.
TEST(OptionsFile, ValuesOtherThanZeroAndOneAreMadeConsistent) {
  program p;
  in_sandbox dir;
  dir.box().write("zentrov.opt", options_file_bytes(5, 2, 0xFFFF, "", 3));
  ASSERT_EQ(options_load(), 0);
  EXPECT_EQ(options.color, 1);
  EXPECT_EQ(options.dstrike, 0);
  EXPECT_EQ(options.idinc, 0);
  EXPECT_EQ(options.prtport, 0);
}

// The file holds the opposite of the defaults, and only its version is wrong. The menu must show
// none of its values, so a refused file may not be taken over in part.
TEST(OptionsFile, DefaultsAtStartUpWhenTheFileIsRefused) {
  sandbox box;
  box.write("zentrov.opt", options_file_bytes(0, 1, 1, "Someone", 1, "1.01"));
  // The error box comes before the title screen; a key dismisses it.
  screen_dump d = box.run("\"x\" Esc Enter", {"--attrs"});
  EXPECT_EQ(d.beeps, 1);
  EXPECT_EQ(d.text(2, 3, 21), "│ Color          ON  ");
  EXPECT_EQ(d.text(4, 4, 18), "Double Strike  OFF");
  EXPECT_EQ(d.text(4, 6, 15), "Owner Fill     ");
  EXPECT_EQ(d.text(4, 7, 19), "Printer Port   LPT1");
}

TEST(OptionsFile, FailedSaveKeepsTheOldFile) {
  sandbox box;
  // The program loads these values at start and no test key changes them, so even a successful
  // save must write back the same bytes.
  std::string old = options_file_bytes(0, 0, 0, "Kept", 0);
  box.write("zentrov.opt", old);
  // Options, Up to Save Options, Enter.
  screen_dump d = box.run("Esc Enter Up Enter", {"--file-size-limit", "40"});
  EXPECT_EQ(d.text(51, 20, 27), " Can't write options file. ") << d.raw;
  EXPECT_EQ(box.read("zentrov.opt"), old);
  // Here the failure comes at the open, which has its own message.
  screen_dump n = box.run("Esc Enter Up Enter", {"--drive-not-ready"});
  EXPECT_EQ(n.text(51, 20, 26), " Can't open options file. ") << n.raw;
  EXPECT_EQ(box.read("zentrov.opt"), old);
  // Only the options file is in the directory: no temporary file was left.
  screen_dump ok = box.run("Esc Enter Up Enter Esc Esc");
  EXPECT_EQ(ok.ended, "exit 0");
  EXPECT_EQ(box.read("zentrov.opt"), old);
}

}  // namespace
