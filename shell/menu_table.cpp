// The program's menu: every command wired into the menu bar.
#include "shell/menu_table.h"

#include "editor/editor.h"
#include "editor/label_display.h"
#include "editor/label_files.h"
#include "options/options_dialog.h"
#include "print/printer_channel.h"
#include "shell/app.h"

namespace {

constexpr int help_col_all = 24, help_row_all = 8;

const help_ref options_help = {"options ", help_col_all, help_row_all};
const help_ref file_help = {"file    ", help_col_all, help_row_all};
const help_ref edit_help = {"edit    ", help_col_all, help_row_all};
const help_ref view_help = {"view    ", help_col_all, help_row_all};
const help_ref quit_help = {"quit    ", help_col_all, help_row_all};

// Entry by entry these follow file_captions and file_commands: Save first, then Load. A line moved
// in one array has to move in all of them, file_closes included.
const help_ref file_line_help[] = {{"save    ", help_col_all, help_row_all},
                                   {"load    ", help_col_all, help_row_all}};
const help_ref view_line_help[] = {{"print   ", help_col_all, help_row_all},
                                   {"display ", help_col_all, help_row_all}};

// Only the caption lists end in nullptr; the help, closes and command arrays carry no end mark, so
// a new line needs its own entry in each.
const char* const file_captions[] = {" Save ", " Load ", nullptr};
const char* const view_captions[] = {" Print ", " Display ", nullptr};

const int file_closes[] = {0, 0};
// The two View lines differ: 0 for Print, 1 for Display.
const int view_closes[] = {0, 1};
// Shared by Options, Edit and Quit, so a change here reaches all three.
const int command_closes[] = {1};

// These wrappers drop the two ints a menu_command is given, because the functions behind them take
// none; label_save, label_load and edit_command fit the type and go in directly.
void print_command(int, int) { print_label(); }
void display_command(int, int) { label_display(); }
// Comes back to the menu when the user answers no to the question about an unsaved label;
// otherwise app_exit ends the program.
void quit_menu_command(int, int) { quit_command(); }

const menu_command file_commands[] = {label_save, label_load};
const menu_command view_commands[] = {print_command, display_command};
const menu_command edit_commands[] = {edit_command};
const menu_command quit_commands[] = {quit_menu_command};

}  // namespace

// Not const, since last_line changes while the program runs. Options sets an action where the
// other items set line_commands, and only File and View have captions for their lines.
menu_item menu_table[] = {
    {.caption = " Options ",
     .help = &options_help,
     .last_line = 1,
     .action = options_dialog,
     .line_closes = command_closes},
    {.caption = " File ",
     .help = &file_help,
     .last_line = 1,
     .line_help = file_line_help,
     .line_closes = file_closes,
     .line_captions = file_captions,
     .line_commands = file_commands},
    {.caption = " Edit ",
     .help = &edit_help,
     .last_line = 1,
     .line_closes = command_closes,
     .line_commands = edit_commands},
    {.caption = " View ",
     .help = &view_help,
     .last_line = 1,
     .line_help = view_line_help,
     .line_closes = view_closes,
     .line_captions = view_captions,
     .line_commands = view_commands},
    {.caption = " Quit ",
     .help = &quit_help,
     .last_line = 1,
     .line_closes = command_closes,
     .line_commands = quit_commands},
    {},  // end of the bar
};

// Stops at the first item with a null caption, which is the empty one closing the table, so that
// one must stay last.
void menu_table_reset() {
  for (menu_item* m = menu_table; m->caption; ++m) m->last_line = 1;
}
