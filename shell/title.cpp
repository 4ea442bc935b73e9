/*
 * Draws a full-screen window of fixed text and holds it until a key arrives or 15 seconds pass,
 * then closes it. app_main runs it after app_init and before a label from the command line is
 * loaded, so start-up waits here.
 */
#include "shell/title.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "screen/display.h"
#include "screen/window.h"

namespace {

constexpr long title_seconds = 15;

// title_screen prints exactly four of these, on rows 8 to 11; a fifth would need its loop changed.
const char* const maker_lines[] = {
    "The Vorquelimbandrostezanuphyl project",
    "Cassette inserts: fill in, print and file",
    "Free software for the PC text screen",
    "Press F1 anywhere in the program for help",
};

// Visible lengths 75, 75, 75 and 33.
const char* const notice_lines[] = {
    "  If you enjoy this program, please share it with the friends who tape too.",
    "  Copies may be given away freely as long as nothing in them is changed and",
    "  the help file goes along.  Reports, ideas and improvements are welcome at",
    "  the project's own issue tracker",
};

const char* const rights_line = "Copyright (C) 2026 the Vorquelimbandrostezanuphyl developers";

}  // namespace

void title_screen() {
  window_record* w = win_create(0, 0, screen_rows, screen_cols);
  // Without a window the title is skipped and start-up goes on at once.
  if (!w) return;
  win_frame(w, 1);
  if (colours_in_use()) {
    win_color(w, slot::all, cga::blue, cga::cyan, cga::bright);
    win_color(w, slot::frame, cga::blue, cga::brown, cga::bright);
    win_color(w, slot::bar, cga::blue, cga::brown, cga::bright);
  } else {
    win_color(w, slot::all, cga::black, cga::light_grey, 0);
    win_color(w, slot::bar, cga::black, cga::light_grey, cga::bright);
  }
  win_open(w);
  // The name and version take the bar's colours; text_attr then returns to cur_attr for the rest.
  w->text_attr = w->bar_attr;
  win_print_centred(w, 4, "VORQUELIMBANDROSTEZANUPHYL");
  win_print_centred(w, 5, "VERSION %s", "1.00");
  w->text_attr = w->cur_attr;
  for (int i = 0; i < 4; ++i) win_print_centred(w, 8 + i, "%s", maker_lines[i]);
  // Only this line is positioned; the newlines carry the other three onto the rows below.
  win_print_at(w, 0, 17, "%s\n", notice_lines[0]);
  for (int i = 1; i < 4; ++i) win_printf(w, "%s\n", notice_lines[i]);
  win_print_centred(w, 22, "%s", rights_line);
  cursor_goto(0, cursor_off_row);

  // The DOS program polled the clock flat out for 15 seconds; sleeping
  // between looks (woken at once by a key) behaves the same at no cost.
  long t0 = pc::seconds_of_day();
  bool key_waiting = false;
  for (;;) {
    if (pc::bios_key_waiting()) {
      key_waiting = true;
      break;
    }
    long now = pc::seconds_of_day();
    // Started at 86395, a reading of 5 becomes 86405, so 10 seconds have passed, not a negative
    // number.
    if (now < t0) now += 24L * 3600;  // past midnight
    if (static_cast<double>(now - t0) >= static_cast<double>(title_seconds)) break;
    pc::idle_wait_ms(200);
  }
  // The key that ends the title is used up here, so it does not act in the menu.
  if (key_waiting) key_get();
  win_close(w);
}
