// The printed block, word wrap and the printer channel.
#include <gtest/gtest.h>

#include <cstring>

#include "label/label.h"
#include "options/options.h"
#include "platform/printer.h"
#include "print/printer_channel.h"
#include "printout/print_layout.h"
#include "screen/display.h"
#include "screen/window.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Flattens the step list from label_print_steps into the lines of text that should reach the
// paper. Poll steps are left out because they add no line to the block. The layout tests compare
// these lines by index, and the channel tests turn the same lines into expected bytes through
// block_bytes, so a fault in the layout itself shows up only in the layout tests.
std::vector<std::string> block_of(const label_record& l) {
  std::vector<std::string> lines;
  for (const print_step& s : label_print_steps(l))
    if (!s.poll) lines.push_back(s.text);
  return lines;
}

// These three lines are 69 characters wide, the width the worked example demands of each line from
// index 4 on.
const std::string sep = "+-------------------------------------------------------------------+";
const std::string bar = "|                                                                   |";
const std::string head = "| -------------------------------   ------------------------------- |";

// The block's tail after song lines: fill-up, separators.
void append_fill(std::vector<std::string>& out, int song_lines_printed) {
  if (song_lines_printed < 16) {
    for (int i = song_lines_printed; i < 16; ++i) out.push_back(bar);
    out.push_back(sep);
    for (int i = 0; i < 18; ++i) out.push_back(bar);
  } else {
    for (int i = song_lines_printed; i < 34; ++i) out.push_back(bar);
  }
  out.push_back(sep);
}

// The example covers the numbering and wrapping rules side by side. Side A's third entry has a
// count but no title and still takes number 3, while side B's second entry is empty, so its third
// entry prints as number 2. A wrapped title keeps its count on the first line and leaves the
// number column blank on the second.
TEST(PrintLayout, TheWorkedExample) {
  label_record l = label_of(example_label())
                       .song_a(0, "Opening", "0000")
                       .song_a(1, "A Very Long Song Title Indeed", "0125")
                       .song_a(2, "", "0200")
                       .song_a(3, "Closing Time", "0410")
                       .song_b(0, "Side Two Theme", "0000")
                       .song_b(2, "Supercalifragilisticexpialidoc", "0150")
                       .song_b(3, "Last Dance");

  std::vector<std::string> want = {
      "",
      "",
      "",
      "",
      "+-------------------------------------------------------------------+",
      "| Property of Pat Doe                                               |",
      "| Tape 0042                                                         |",
      "|                                                                   |",
      "| Vorquelimbandrostezanuphyl 1.00                                   |",
      "+-------------------------------------------------------------------+",
      "| [A] Blue Train                       The Quartet                  |",
      "|                                                                   |",
      "| [B] Night Songs                      Various Artists              |",
      "+-------------------------------------------------------------------+",
      "| [A] Date: 03/15/88                [B] Date:                       |",
      "|     N/R:  Dolby B                     N/R:  DBX                   |",
      "|     Eq:   70 uSec                     Eq:   70 uSec               |",
      "| -------------------------------   ------------------------------- |",
      "|  1. Opening                0000    1. Side Two Theme         0000 |",
      "|  2. A Very Long Song       0125    2. Supercalifragilistic   0150 |",
      "|     Title Indeed                      expialidoc                  |",
      "|  3.                        0200    3. Last Dance                  |",
      "|  4. Closing Time           0410                                   |",
  };
  append_fill(want, 5);
  // Starts at 4 because the first four lines are empty and have no border. The check guards the
  // hand-typed expectation, so a miscounted blank is reported here by index.
  for (size_t i = 4; i < want.size(); ++i) ASSERT_EQ(want[i].size(), 69u) << i;
  EXPECT_EQ(want.size(), 54u);
  EXPECT_EQ(block_of(l), want);
}

// An empty label still gives the full 54 lines. Fields with no content leave their captions
// standing, the dates lose their slashes as well, and the three lines above the program's name are
// plain bars.
TEST(PrintLayout, BlankLabel) {
  std::vector<std::string> want = {
      "",
      "",
      "",
      "",
      sep,
      bar,
      bar,
      bar,
      "| Vorquelimbandrostezanuphyl 1.00                                   |",
      sep,
      "| [A]                                                               |",
      bar,
      "| [B]                                                               |",
      sep,
      "| [A] Date:                         [B] Date:                       |",
      "|     N/R:                              N/R:                        |",
      "|     Eq:                               Eq:                         |",
      head};
  append_fill(want, 0);
  EXPECT_EQ(block_of(label_of()), want);
}

// With no owner set, the tape line takes index 5, where the owner line stands in the worked
// example, and the unused lines collect below it.
TEST(PrintLayout, RearBlockMovesPresentLinesUp) {
  label_record l = label_of().tape_id("0007");
  std::vector<std::string> got = block_of(l);
  EXPECT_EQ(got[5], "| Tape 0007                                                         |");
  EXPECT_EQ(got[6], bar);
  EXPECT_EQ(got[7], bar);
}

// A date with at least one digit is laid out by position: "12" becomes "12/  /" and "0101  "
// becomes "01/01/" followed by blanks. Only a wholly blank date drops the slashes.
TEST(PrintLayout, PartlyBlankDatesKeepTheirSlashes) {
  label_record l = label_of().date_a("12").date_b("0101  ");
  EXPECT_EQ(block_of(l)[14],
            "| [A] Date: 12/  /                  [B] Date: 01/01/                |");
}

TEST(PrintLayout, NumbersSkipEmptyLinesAndCountOnlyLines) {
  label_record l = label_of()
                       .song_a(0, "One")
                       .song_a(2, "Three")
                       .song_a(4, "", "0500")  // a count without a title takes a number
                       .song_a(6, "Seven");
  std::vector<std::string> got = block_of(l);
  // The first 36 characters cover side A's half of the line, so side B cannot affect the
  // comparison. Entries 0, 2, 4 and 6 come out as numbers 1 to 4.
  EXPECT_EQ(got[18].substr(0, 36), padded("|  1. One", 36));
  EXPECT_EQ(got[19].substr(0, 36), padded("|  2. Three", 36));
  EXPECT_EQ(got[20].substr(0, 36), padded("|  3.                        0500", 36));
  EXPECT_EQ(got[21].substr(0, 36), padded("|  4. Seven", 36));
  EXPECT_EQ(got[22], bar);
}

// Tests the boundary where the first part of the song area is exactly full. Twelve one-line titles
// and two two-line titles give 12 + 4 = 16 lines, so the separator at index 34 follows the last
// song line with no bar between them.
TEST(PrintLayout, ExactlySixteenSongLines) {
  label_of songs;
  for (int i = 0; i < 14; ++i) songs.song_a(i, "Song");
  for (int i = 0; i < 2; ++i) songs.song_b(i, "Other");
  // 14 lines of side A and 2 of side B share 14 printed lines: add two
  // titles that need a second line.
  label_record l = songs.song_a(12, "Twenty characters ok and more").song_a(13, "Another title that wraps over");
  std::vector<std::string> got = block_of(l);
  ASSERT_EQ(got.size(), 54u);
  EXPECT_EQ(got[18 + 15].substr(0, 6), "|     ");  // line 16: a continuation
  EXPECT_EQ(got[34], sep);
  // Indexes 35 to 52 are the 18 lines of the area's second part, which stay blank here.
  for (int i = 35; i < 53; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], bar) << i;
  EXPECT_EQ(got[53], sep);
}

TEST(PrintLayout, MoreThan34SongLinesStopAt34) {
  label_of songs;
  // Words of 5, 16 and 4 letters take three printed lines: 14 such titles
  // need 42 lines, more than the 34 of the area.
  for (int i = 0; i < 14; ++i) songs.song_a(i, "abcde abcdefghijklmnop abcd");
  label_record l = songs;
  std::vector<std::string> got = block_of(l);
  ASSERT_EQ(got.size(), 54u);
  EXPECT_EQ(got[18], padded("|  1. abcde", 68) + "|");
  EXPECT_EQ(got[19], padded("|     abcdefghijklmnop", 68) + "|");
  EXPECT_EQ(got[20], padded("|     abcd", 68) + "|");
  EXPECT_EQ(got[34], sep);
  // Songs 1 to 11 fill 33 lines; the 34th is the first line of song 12.
  EXPECT_EQ(got[52], padded("| 12. abcde", 68) + "|");
  EXPECT_EQ(got[53], sep);
}

// The columns advance independently. Side A has run out by the second line, so its half is filled
// with blanks and side B's number stays in its own column.
TEST(PrintLayout, SideThatEndsEarlyLeavesItsColumnBlank) {
  label_of songs;
  songs.song_a(0, "Only");
  for (int i = 0; i < 3; ++i) songs.song_b(i, "B side");
  label_record l = songs;
  std::vector<std::string> got = block_of(l);
  EXPECT_EQ(got[19], "|                                    2. B side                      |");
}

// One call to wrap_text at width 20: the input, the segment cut from its front and the text left
// for the next call.
struct wrap_case {
  const char* text;
  const char* segment;
  const char* remainder;
};

TEST(WrapText, Cases) {
  // A segment breaks at the last word that fits and is padded with blanks to 20, but blank input
  // gives an empty string with no padding. A word longer than 20 is cut hard at 20. Leading blanks
  // are dropped, while trailing blanks stay in a remainder that still has words. Bytes above 0x7F
  // and control bytes count as ordinary characters. The accented strings are split before "e"
  // because a hex escape would otherwise take that letter as another digit.
  const wrap_case cases[] = {
      {"", "", ""},
      {"                              ", "", ""},
      {"Opening                       ", "Opening             ", ""},
      {"A Very Long Song Title Indeed ", "A Very Long Song    ", "Title Indeed "},
      {"Supercalifragilisticexpialidoc", "Supercalifragilistic", "expialidoc"},
      {"abcde abcdefghijklmnop abcd   ", "abcde               ", "abcdefghijklmnop abcd   "},
      {"abcdefghijklmnop abcd   ", "abcdefghijklmnop    ", "abcd   "},
      {"   leading blanks", "leading blanks      ", ""},
      {"exactly twenty chars", "exactly twenty chars", ""},
      {"twenty chars here ok next", "twenty chars here ok", "next"},
      {"caf\x82 cr\x8Ame br\x96l\x82"
       "e",
       "caf\x82 cr\x8Ame br\x96l\x82"
       "e   ",
       ""},
      {"ctrl\x01mark and more words here", "ctrl\x01mark and more  ", "words here"},
  };
  for (const wrap_case& c : cases) {
    // A segment needs 20 characters plus the terminator.
    char segment[21], remainder[64];
    wrap_text(20, c.text, segment, remainder);
    EXPECT_STREQ(segment, c.segment) << "[" << c.text << "]";
    EXPECT_STREQ(remainder, c.remainder) << "[" << c.text << "]";
  }
  // The remainder may be the text itself.
  char text[64] = "abcde abcdefghijklmnop abcd";
  char segment[21];
  wrap_text(20, text, segment, text);
  EXPECT_STREQ(text, "abcdefghijklmnop abcd");
}

// The printer channel, through the headless printer capture.
class Printing : public ::testing::Test {
 protected:
  // Builds a program with a key script and printer one captured to a file in the sandbox. The
  // default of -1 leaves the status and the write limit unset, and the second printer exists only
  // when asked for. The label is cleared here, so a test must fill current_label after calling
  // start.
  std::unique_ptr<program> start(const std::string& keys, int status1 = -1, long fail_after = -1,
                                 bool two = false) {
    pc::headless_config cfg;
    cfg.lpt[0].file = box_.path("lpt1.prn");
    if (two) cfg.lpt[1].file = box_.path("lpt2.prn");
    cfg.lpt[0].status = status1;
    cfg.lpt[0].fail_after = fail_after;
    auto p = std::make_unique<program>(keys, cfg);
    label_clear(&current_label, 1);
    return p;
  }
  std::string port(int n = 1) const { return box_.read("lpt" + std::to_string(n) + ".prn"); }
  sandbox box_;
};

// The literals are split after the escape byte because "0" and "C" are hex digits and would be
// read as part of the escape. The double strike form differs only by the added "\x1bG".
const std::string setup = bytes(
    "\x1b@\x1bl\x14\x1bQ\x84\x0f\x1b"
    "0\x1b"
    "CX");
const std::string setup_dstrike = bytes(
    "\x1b@\x1bl\x14\x1bQ\x84\x0f\x1bG\x1b"
    "0\x1b"
    "CX");
const std::string finish = bytes("\x0c\x1b@");

// Each line ends in CR LF, including the four empty ones at the top, so those reach the port as
// bare line ends.
std::string block_bytes(const label_record& l) {
  std::string out;
  for (const std::string& line : block_of(l)) out += line + "\r\n";
  return out;
}

TEST_F(Printing, SetUpBlockAndFinishGoOutByteForByte) {
  for (int dstrike : {0, 1}) {
    auto p = start("");
    options.dstrike = static_cast<int16_t>(dstrike);
    // Puts an ESC byte in label text. The expected block comes from the same layout, so whatever
    // the layout makes of that byte has to reach the port unchanged.
    set_field(current_label.owner, "Owner \x1b with ESC");
    p->run([] { print_label(); });
    EXPECT_EQ(port(), (dstrike ? setup_dstrike : setup) + block_bytes(current_label) + finish);
    EXPECT_EQ(printer_port, -1);
    EXPECT_EQ(printer_stream.get(), nullptr);
    EXPECT_EQ(win_newest, nullptr);  // the status window is gone
    EXPECT_EQ(p->beeps(), 0);
    // Deletes the capture so that the second pass cannot be judged on the first pass's output.
    std::remove(box_.path("lpt1.prn").c_str());
  }
}

TEST_F(Printing, Lpt2UsesPrinterTwo) {
  // Both printers are attached, so the empty capture for port 1 shows that the output was routed
  // by prtport and not merely lost.
  auto p = start("", -1, -1, true);
  options.prtport = 1;
  p->run([] { print_label(); });
  EXPECT_EQ(port(1), "");
  EXPECT_EQ(port(2).substr(0, setup.size()), setup);
}

TEST_F(Printing, NotReadyPrintsNothing) {
  // Each value departs from the ready byte 0x90 in its own way: 0x91 has bit 0 set, 0x10 lacks the
  // not-busy bit, 0x98 adds the error bit and 0xB0 the paper-out bit. A check of the not-busy bit
  // alone would let three of them through.
  for (int status : {0x91, 0x10, 0x98, 0xB0}) {
    auto p = start("", status);
    bool returned = p->run([] { print_label(); });
    EXPECT_FALSE(returned);  // the error box waits for a key
    EXPECT_EQ(live_text(51, 20, 23), " Printer is not ready. ") << std::hex << status;
    EXPECT_EQ(port(), "");
    EXPECT_EQ(printer_stream.get(), nullptr);
  }
  // No printer at all on LPT2.
  auto p = start("");
  options.prtport = 1;
  p->run([] { print_label(); });
  EXPECT_EQ(live_text(51, 20, 23), " Printer is not ready. ");
}

// Calls the channel's steps directly instead of print_label, because the window is gone again by
// the time print_label returns. Closing the window and releasing the printer undo the two opens in
// reverse order.
TEST_F(Printing, StatusWindowWhilePrinting) {
  auto p = start("");
  color_display = 1;
  printer_open();
  print_status_open();
  EXPECT_EQ(live_text(29, 12, 24), "┌─────── STATUS ───────┐");
  EXPECT_EQ(live_text(29, 13, 24), "│ Printing label...    │");
  EXPECT_EQ(live_text(29, 14, 24), "└─ Press Esc To Abort ─┘");
  EXPECT_EQ(live_attrs(30, 13, 1), "5E");
  print_status_close();
  printer_release();
}

// The key is polled before the first line of the block, so none of it is sent. The finish sequence
// still goes out, so an abort leaves the printer ejected and reset just as a full printout does.
TEST_F(Printing, EscAsTheFirstWaitingKeyStopsAtOnce) {
  auto p = start("Esc");
  EXPECT_TRUE(p->run([] { print_label(); }));
  EXPECT_EQ(port(), setup + finish);
  EXPECT_EQ(win_newest, nullptr);
  EXPECT_EQ(printer_port, -1);
}

TEST_F(Printing, EscLaterEndsAfterACompleteLine) {
  // The pause lets some lines go out before Esc arrives. How many depends on timing, so the test
  // checks only that the body is a shorter prefix of the block and ends at a line end.
  auto p = start("Pause:0.08 Esc");
  EXPECT_TRUE(p->run([] { print_label(); }));
  std::string out = port();
  // Must be an ASSERT: the sizes are unsigned, and the subtraction for body below would wrap
  // around on a shorter capture.
  ASSERT_GT(out.size(), setup.size() + finish.size());
  EXPECT_EQ(out.substr(out.size() - 5), "\r\n" + finish);
  std::string body = out.substr(setup.size(), out.size() - setup.size() - finish.size());
  EXPECT_EQ(block_bytes(current_label).substr(0, body.size()), body);
  EXPECT_LT(body.size(), block_bytes(current_label).size());
}

// Esc aborts only when it is the first key waiting. Here "x" is read first and the Esc behind it
// is discarded with it, so the whole block prints.
TEST_F(Printing, OtherKeysAreSwallowedWithWhatFollows) {
  auto p = start("\"x\" Esc");
  EXPECT_TRUE(p->run([] { print_label(); }));
  EXPECT_EQ(port(), setup + block_bytes(current_label) + finish);
}

TEST_F(Printing, FailingWriteEndsThePrintoutNotTheProgram) {
  // The port takes 500 bytes and then fails, which falls after the setup sequence and inside the
  // block.
  auto p = start("", -1, 500);
  set_field(current_label.title_a, "Keep me");
  label_record before = current_label;
  bool returned = p->run([] { print_label(); });
  EXPECT_FALSE(returned);  // waiting on the message
  EXPECT_EQ(live_text(51, 20, 23), " Printer is not ready. ");
  EXPECT_EQ(port().size(), 500u);
  EXPECT_EQ(printer_stream.get(), nullptr);
  EXPECT_EQ(printer_port, -1);
  // Compares the whole record byte by byte, so a failed printout may not alter even a field the
  // test did not set.
  EXPECT_EQ(std::memcmp(&before, &current_label, sizeof before), 0);
  // The status window closed before the message came up.
  ASSERT_NE(win_newest, nullptr);
  EXPECT_STREQ(win_newest->title, " ERROR! ");
  EXPECT_EQ(win_newest->older, nullptr);
}

}  // namespace

namespace {

// The BIOS byte from what a printer device reports (INT 17h function 02h).
TEST(PrinterStatus, DeviceStatusBecomesTheBiosByte) {
  // Both conversions come down to bit operations. For parallel, flip bits 0x40 and 0x08 and clear
  // the low three: 0xDF becomes 0x97, then 0x90. For USB, keep bits 0x38, flip 0x08 and set 0x80,
  // since these rows have no busy bit to pass on: 0x10 becomes 0x18, then 0x98.
  struct row {
    bool usb;
    uint8_t device;
    uint8_t bios;
    const char* what;
  };
  const row rows[] = {
      {false, 0xD8, 0x90, "parallel, ready: not busy, selected, no error"},
      {false, 0x58, 0x10, "parallel, busy"},
      {false, 0xF8, 0xB0, "parallel, paper out"},
      {false, 0xC8, 0x80, "parallel, off-line (not selected)"},
      {false, 0xD0, 0x98, "parallel, error line active"},
      {false, 0x98, 0xD0, "parallel, acknowledge pulse"},
      {false, 0xDF, 0x90, "parallel, reserved low bits ignored"},
      {true, 0x18, 0x90, "USB, selected and no error"},
      {true, 0x38, 0xB0, "USB, paper empty"},
      {true, 0x10, 0x98, "USB, error"},
      {true, 0x08, 0x80, "USB, not selected"},
      {true, 0x00, 0x88, "USB, nothing set"},
  };
  for (const row& r : rows) {
    uint8_t got =
        r.usb ? pc::bios_status_from_usb(r.device) : pc::bios_status_from_parallel(r.device);
    EXPECT_EQ(got, r.bios) << r.what;
  }
}

}  // namespace

namespace {

// The printout as a document: exactly the bytes the printer channel sends
// the port for the same label, with double strike and without; the
// options a command works with read from the folder's file with no PC.
TEST(PrintDocument, TheBytesTheChannelSends) {
  // The second label gives side A titles that wrap to two lines and side B counts without titles,
  // so the comparison also covers continuation lines and numbered entries with no text.
  label_of songs(example_label());
  for (int k = 0; k < song_lines; ++k) songs.song_a(k, "A song that fills the line xx").song_b(k, "", "0123");
  label_record many = songs;
  for (const label_record& l : {example_label(), many})
    for (int dstrike : {0, 1}) {
      SCOPED_TRACE(dstrike);
      std::string doc = escp_document(l, {dstrike == 1});
      EXPECT_EQ(doc, printout_of(l, dstrike));
      // Comparing the two outputs would not notice if both ignored the option, so the double
      // strike sequence is looked for separately.
      EXPECT_EQ(doc.find("\x1bG") != std::string::npos, dstrike == 1);
    }

  // The folder has no options file yet, so the first read must return the defaults.
  in_sandbox here;
  options_record o = options_for_commands();
  EXPECT_EQ(o.dstrike, 0);
  EXPECT_EQ(o.color, 1);
  here.box().write("ZENTROV.OPT", options_file_bytes(0, 1, 1, "Pat Doe", 1));
  o = options_for_commands();  // found in any case, as the program finds it
  EXPECT_EQ(o.dstrike, 1);
  EXPECT_EQ(o.idinc, 1);
  EXPECT_EQ(o.prtport, 1);
  // Compares just the first seven characters, so the test does not depend on what fills the rest
  // of the field.
  EXPECT_EQ(std::string(o.ownfill, 7), "Pat Doe");
  here.box().write("ZENTROV.OPT", "not an options file");
  // The previous file gave 1, so a 0 here shows that an unreadable file falls back to the defaults
  // and does not keep earlier values.
  EXPECT_EQ(options_for_commands().dstrike, 0);  // the defaults, as the program starts
}

}  // namespace
