/*
 * Runs the settings dialog under the menu bar, changing the shared options in place. Each pass of
 * the loop builds the window from the current options, waits for a choice, carries it out and
 * closes the window, so the next pass shows the new values. It ends with 0 when the chooser gives
 * 0 or no window can be made, and with -1 after Left or Right has moved the bar to another item.
 */
#include "options/options_dialog.h"

#include <cstring>

#include "form/field_edit.h"
#include "form/form.h"
#include "form/prompt.h"
#include "label/label.h"
#include "label/text.h"
#include "menu/menu.h"
#include "options/options.h"
#include "screen/chooser.h"
#include "screen/display.h"
#include "screen/window.h"

int owner_fill_insert_mode = 0;

namespace {

constexpr int dialog_help_col = 24, dialog_help_row = 8;

const help_ref line_help[] = {
    {"color   ", dialog_help_col, dialog_help_row}, {"dstrike ", dialog_help_col, dialog_help_row},
    {"idinc   ", dialog_help_col, dialog_help_row}, {"ownfill ", dialog_help_col, dialog_help_row},
    {"prtport ", dialog_help_col, dialog_help_row}, {"saveopts", dialog_help_col, dialog_help_row},
};

const char* on_off(int v) { return v == 1 ? "ON" : "OFF"; }

// Any value but 1 becomes 1, matching on_off, which shows all of those as OFF.
void flip(int16_t& v) { v = v == 1 ? 0 : 1; }

}  // namespace

void owner_fill_prompt(int item, int line) {
  prompt_run({.col = 12 * (item - 1) + 4,
              .row = line + 3,
              .width = 38,
              .title = " Owner's Name ",
              .templ = "______________________________",
              .storage = options.ownfill,
              .kind = 'a',
              .help_key = "owner   ",
              .help_col = dialog_help_col,
              .help_row = dialog_help_row,
              .insert_mode = &owner_fill_insert_mode});
  // The current label takes the new owner at once. 31 is the field's 30 characters and its
  // terminator, so both arrays must keep that size.
  std::memcpy(current_label.owner, options.ownfill, 31);
}

int options_dialog(const char* title, menu_item* table, window_record** bar, int* item,
                   int* last_line) {
  for (;;) {
    // An all-blank name gives -1 + 1 = 0, and the width falls back to 4 + 19 = 23; a 10-character
    // name gives 29.
    int name_length = last_nonblank(options.ownfill) + 1;
    int width = (name_length < 4 ? 4 : name_length) + 19;
    // Six lines and the frame's two, or five lines when Color is not offered.
    int height = color_display ? 8 : 7;
    window_record* w = win_create(12 * (*item - 1) + 2, 2, height, width);
    if (!w) return 0;
    if (colours_in_use())
      win_color(w, slot::all, cga::blue, cga::cyan, cga::bright);
    else
      win_color(w, slot::all, cga::black, cga::light_grey, 0);
    win_color(w, slot::bar, cga::light_grey, cga::black, 0);
    win_frame(w, 4);
    win_open(w);
    char owner[31];
    std::memcpy(owner, options.ownfill, 31);
    owner[name_length] = '\0';
    if (color_display) win_printf(w, "\n Color          %s", on_off(options.color));
    win_printf(w, "\n Double Strike  %s", on_off(options.dstrike));
    win_printf(w, "\n Id Increment   %s", on_off(options.idinc));
    win_printf(w, "\n Owner Fill     %s", owner);
    win_printf(w, "\n Printer Port   %s", options.prtport == 0 ? "LPT1" : "LPT2");
    win_printf(w, "\n Save Options ");

    // Without the Color line the table starts one entry later, so that each line keeps its own
    // help.
    const help_ref* helps = color_display ? line_help : line_help + 1;
    int r = win_choose(w, last_line, "", helps);
    if (r == 0) {
      win_close(w);
      return 0;
    }
    if (r == key::left || r == key::right) {
      win_close(w);
      *item = menu_bar_move(table, *bar, *item, r);
      return -1;
    }
    help_context("", 0, 0);
    win_paint_line(w, w->bar_attr);
    // Line numbers as on a colour display, where the Color line comes first.
    int command = color_display ? r : r + 1;
    switch (command) {
      case 1: flip(options.color); break;
      case 2: flip(options.dstrike); break;
      case 3: flip(options.idinc); break;
      // The prompt gets r, not command, because its row follows the line as shown on the screen.
      case 4: owner_fill_prompt(*item, r); break;
      case 5: options.prtport = options.prtport == 0 ? 1 : 0; break;
      case 6: options_save(); break;
      default: break;
    }
    win_close(w);
    // The bar still has the old colours, so it is drawn anew once the dialog above it is closed.
    // The caller's pointer must be replaced too, as the old window is gone.
    if (color_display && command == 1) {
      win_close(*bar);
      *bar = menu_bar_draw(title, table, *item);
    }
  }
}

void options_dialog_reset() { owner_fill_insert_mode = 0; }
