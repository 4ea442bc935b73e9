#include "shell/app.h"

#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/file_name.h"
#include "editor/label_files.h"
#include "files/label_file.h"
#include "files/recovery.h"
#include "form/form.h"
#include "label/label.h"
#include "menu/help.h"
#include "menu/menu.h"
#include "options/options.h"
#include "options/options_dialog.h"
#include "platform/backend.h"
#include "platform/critical_error.h"
#include "platform/dos_file.h"
#include "platform/video.h"
#include "print/printer_channel.h"
#include "screen/display.h"
#include "screen/message.h"
#include "screen/window.h"
#include "shell/menu_table.h"
#include "shell/title.h"

namespace {
constexpr const char* help_file = "zentrov.hlp";

// Work is never lost without a question: a label changed since it was
// last saved, loaded or started asks before the program ends.
bool may_quit() {
  return !label_changed() || msg_ask(" Label not saved. Quit anyway? (Y/N) ", "quitask ") == 1;
}

// Ended from outside with a changed label (a closed terminal, SIGHUP,
// SIGTERM, Ctrl+C): it is kept as a label file in a folder of the user's
// own, and said once the screen is put back.
void save_recovery() { recovery_keep_current("changed label"); }

// A label kept since the last start (the program ended from outside, or a
// changed label replaced) is offered once, as careful editors offer their
// recovery files: yes loads it as changed and unsaved; no leaves it in
// "zentrov recover"'s list.
void offer_recovered() {
  std::vector<recovery_entry> fresh = recovery_take_new();
  if (fresh.empty()) return;
  const recovery_entry& e = fresh.back();
  char text[96];
  std::snprintf(text, sizeof text, " %.12s kept %.19s. Load it? (Y/N) ", e.name.c_str(),
                e.when.c_str());
  if (msg_ask(text, "recovask ") != 1) return;
  label_record kept;
  if (pc::result<> read = label_file_read(e.file.c_str(), kept); !read) {
    msg_error(read.error().why.c_str());
    return;
  }
  label_new();
  current_label = kept;
  label_set_origin(e.origin);
  std::snprintf(file_name_field, sizeof file_name_field, "%-12.12s", e.name.c_str());
}
}  // namespace

std::string startup_label;

int critical_error_handler(uint16_t ax) {
  if (ax & 0x8000) return pc::critical_abort;
  critical_error_flag = 2;
  return pc::critical_fail;
}

void app_init() {
  // The help lives beside the labels when the user keeps one there, and
  // otherwise with the installed program.
  std::string help = help_file;
  if (!pc::dos_is_file(help_file) || pc::dos_access(help_file, 4) != 0) {
    std::string installed = pc::current_backend().data_file(help_file);
    if (!installed.empty()) help = installed;
  }
  help_load(help.c_str());
  cursor_goto(0, cursor_off_row);
  critical_error_flag = 0;
  startup_drive = pc::dos_current_drive();
  color_display = screen_mode() != 7 ? 1 : 0;
  if (options_load() != 0) options_defaults();
  label_new();
}

void app_main() {
  pc::install_critical_handler(critical_error_handler);
  screen_clear();
  app_init();
  title_screen();
  if (startup_label.empty()) offer_recovered();
  if (!startup_label.empty()) {
    // As File > Load with the name typed: the name stays in the prompts.
    std::snprintf(file_name_field, sizeof file_name_field, "%-12.12s", startup_label.c_str());
    label_load_named();
  }
  menu_may_leave = may_quit;
  pc::set_emergency_save(save_recovery);
  menu_run(menu_title, menu_table);
  app_exit(0);
}

void app_exit(int code) {
  // Said after the screen is put back, never on the program's own.
  if (int waiting = recovery_waiting())
    pc::say_after_screen("zentrov: " + std::to_string(waiting) +
                         (waiting == 1 ? " recovered label waits" : " recovered labels wait") +
                         "; \"zentrov recover\" lists them");
  cursor_shape(0x0607);
  win_close_all();
  screen_clear();
  pc::dos_exit(code);
}

void quit_command() {
  if (may_quit()) app_exit(0);
}

void program_reset() {
  // Windows first: closing them writes to the screen, which is reset next.
  message_reset();
  menu_reset();
  win_close_all();
  pc::video_reset();
  display_reset();
  help_reset();
  form_reset();
  menu_table_reset();
  label_reset();
  startup_label.clear();
  editor_reset();
  file_name_reset();
  options_dialog_reset();
  options_defaults();
  options_place = options_where::none;
  printer_channel_reset();
  // What start-up finds on this PC.
  startup_drive = 2;
  color_display = screen_mode() != 7 ? 1 : 0;
}
