// Screen cells, the cursor, the keyboard reader and start-up values.
#include "screen/display.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/file_name.h"
#include "platform/critical_error.h"
#include "platform/dos_file.h"
#include "platform/video.h"
#include "shell/app.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Keys that have no character come back as their BIOS scan code plus 128: F1 is scan code 59 and
// gives 187, Up is 72 and gives 200. The last case shows that a typed é arrives as its code page
// 437 byte, 130.
TEST(KeyGet, KeyCodesFromBiosKeys) {
  struct key_case {
    const char* script;
    int code;
  };
  const key_case cases[] = {
      {"F1", 187},  {"F10", 196},      {"Up", 200},       {"Down", 208},         {"PgDn", 209},
      {"Del", 211}, {"Enter", 13},     {"CtrlEnter", 10}, {"Backspace", 8},      {"Tab", 9},
      {"Esc", 27},  {"Code:130", 130}, {"\"a\"", 'a'},    {"\"\xC3\xA9\"", 130},
  };
  for (const key_case& c : cases) {
    program p(c.script);
    int got = -1;
    EXPECT_TRUE(p.run([&] { got = key_get(); }));
    EXPECT_EQ(got, c.code) << c.script;
  }
}

int hook_calls = 0;
int key_inside_hook = 0;
// Reads a key from inside the hook, so a second F1 waiting in the script would start the hook
// again if key_get did not hold it off during the call.
void counting_hook() {
  ++hook_calls;
  key_inside_hook = key_get();
}

TEST(KeyGet, HookRunsForItsKeyAndIsNotReentered) {
  program p("F1 F1 \"x\"");
  key_hook = counting_hook;
  key_hook_code = 187;
  hook_calls = 0;
  int got = 0;
  // The outer call uses up the whole script: the first F1 goes to the hook, the second to the read
  // inside it, and the x is what the caller gets.
  EXPECT_TRUE(p.run([&] { got = key_get(); }));
  // The first F1 runs the hook; inside it the second F1 comes back as 187.
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(key_inside_hook, 187);
  EXPECT_EQ(got, 'x');
}

TEST(KeyGet, NoHookWithCodeZero) {
  program p("F1");
  key_hook = counting_hook;
  // Code 0 switches the hook off even though the pointer is set, so F1 comes through as 187.
  key_hook_code = 0;
  hook_calls = 0;
  int got = 0;
  p.run([&] { got = key_get(); });
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(got, 187);
}

TEST(Screen, RetraceWaitsOnlyOnTheCgaColourBuffer) {
  struct put_case {
    uint16_t segment;
    uint16_t snow;
    bool waits;
  };
  const put_case cases[] = {
      {pc::mono_segment, 1, false},
      {pc::colour_segment, 0, false},
      {pc::colour_segment, 1, true},
  };
  program p;
  for (const put_case& c : cases) {
    // Waiting for retrace shows up as port reads. The counter keeps running across cases, so the
    // difference over the one screen_put is what counts; the screen_get below comes after the
    // comparison.
    unsigned long before = pc::port_reads();
    screen_put(c.segment, c.snow, cell_offset(3, 2), 0x1E41);
    EXPECT_EQ(pc::port_reads() > before, c.waits) << std::hex << c.segment << " " << c.snow;
    EXPECT_EQ(screen_get(c.segment, c.snow, cell_offset(3, 2)), 0x1E41);
    // A cell is stored low byte first, so the character 0x41 lies at the cell's own offset and the
    // attribute 0x1E in the byte after it.
    EXPECT_EQ(pc::video_memory(c.segment)[cell_offset(3, 2)], 0x41);
  }
}

TEST(Screen, DetectFollowsModeAndAdapter) {
  pc::headless_config cga;
  cga.cga = true;
  {
    program p("", cga);
    screen_detect();
    EXPECT_EQ(snow_wait, 1);
    EXPECT_EQ(screen_seg, pc::colour_segment);
  }
  pc::headless_config mono;
  mono.mono = true;
  {
    program p("", mono);
    screen_detect();
    EXPECT_EQ(snow_wait, 0);
    EXPECT_EQ(screen_seg, pc::mono_segment);
    EXPECT_EQ(screen_mode(), 7);
  }
}

TEST(Screen, ClearLeavesBlanksIn07AndCursorHome) {
  program p;
  screen_detect();
  // Dirties the bottom right cell and moves the cursor off home, so that a clear that stops short
  // or leaves the cursor alone fails.
  screen_put(screen_seg, 0, cell_offset(79, 24), 0x4E58);
  cursor_goto(10, 10);
  screen_clear();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(live_text(0, r, 80), std::string(80, ' '));
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(live_attr(c, r), 0x07) << c << "," << r;
  int col = -1, row = -1;
  cursor_where(&col, &row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
}

TEST(StartUp, ValuesFromTheDisplayAndTheDisk) {
  for (bool mono : {false, true}) {
    pc::headless_config cfg;
    cfg.mono = mono;
    program p("", cfg);
    sandbox box;
    // The current directory belongs to the whole process, so it is put back before the checks and
    // before the next round makes another sandbox.
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(box.dir());
    // Any value but 0 would do: it shows that app_init clears the flag and does not merely find it
    // clear.
    critical_error_flag = 7;
    app_init();
    std::filesystem::current_path(old);
    EXPECT_EQ(color_display, mono ? 0 : 1);
    EXPECT_EQ(critical_error_flag, 0);
    EXPECT_EQ(startup_drive, 2);
  }
}

TEST(CriticalError, DiskErrorsFailTheCallAndSetTheFlag) {
  // In the DOS convention bit 15 clear means a disk error. The call then fails and 2 lands in the
  // flag; 0x8000 has the bit set, asks for an abort and leaves the flag at 0.
  EXPECT_EQ(critical_error_handler(0x0002), pc::critical_fail);
  EXPECT_EQ(critical_error_flag, 2);
  critical_error_flag = 0;
  EXPECT_EQ(critical_error_handler(0x8000), pc::critical_abort);
  EXPECT_EQ(critical_error_flag, 0);
}

TEST(CriticalError, NotReadyDriveReachesTheHandler) {
  pc::headless_config cfg;
  cfg.drive_not_ready = true;
  program p("", cfg);
  pc::install_critical_handler(critical_error_handler);
  critical_error_flag = 0;
  EXPECT_EQ(pc::dos_access("ANY.LBL", 0), -1);
  EXPECT_EQ(critical_error_flag, 2);
  EXPECT_EQ(pc::dos_open("ANY.LBL", "w"), nullptr);
}

TEST(CriticalError, AbortEndsTheProgramThroughTheBackend) {
  program p;
  pc::install_critical_handler(critical_error_handler);
  // The backend is what puts the terminal back; the headless one reports
  // the end instead.
  EXPECT_THROW(pc::raise_critical_error(0x8000), pc::program_ended);
}

TEST(Program, StartAndEscOutLeavesABlankScreen) {
  sandbox box;
  for (std::string extra : {"", "--mono"}) {
    std::vector<std::string> args = {"--attrs"};
    // The empty entry stands for the colour run and must not be passed on as an empty argument.
    if (!extra.empty()) args.push_back(extra);
    screen_dump d = box.run("Esc Esc", args);
    EXPECT_EQ(d.ended, "exit 0");
    for (int r = 0; r < 25; ++r) {
      EXPECT_EQ(d.rows[static_cast<size_t>(r)], std::string(80, ' ')) << d.raw;
      // Attributes are compared as two hex digits a cell, so 80 cells make a string of 160
      // characters.
      EXPECT_EQ(d.attr_text(0, r, 80), repeat("07", 80));
    }
  }
}

}  // namespace
