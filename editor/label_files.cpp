/*
 * Saves the current label to a named file, or loads one in its place. Both paths run the prompt,
 * the name checks and the file call in that order and return at the first refusal;
 * label_load_named joins the load path after its prompt. Success marks the label unchanged and
 * records its full path as its origin.
 */
#include "editor/label_files.h"

#include <cstdio>
#include <string>

#include "editor/file_name.h"
#include "files/label_file.h"
#include "files/recovery.h"
#include "label/label.h"
#include "platform/backend.h"
#include "platform/dos_file.h"
#include "platform/private_folder.h"
#include "platform/safe_file.h"
#include "screen/message.h"

namespace {

// Where a name of the current folder is, for a recovered label to go back.
std::string full_path(const char* name) {
  std::string real = pc::dos_resolve(name);
  if (!real.empty() && real[0] == '/') return real;
  std::string here = pc::current_folder();
  // In /home/x, a.lbl gives /home/x/a.lbl; in the root it gives /a.lbl, without a second slash.
  return here.empty() ? std::string() : (here == "/" ? here : here + "/") + real;
}

// The status box with text while a file is written or read.
busy_sign busy_box(const char* text) {
  // The lambda captures the pointer, not the text, so the caller's buffer must outlive the file
  // call.
  return [text](bool on) {
    if (on)
      msg_status_open(text);
    else
      msg_status_close();
  };
}

}  // namespace

void label_save(int item, int line) {
  if (!file_name_prompt(item, line, save_settings)) return;
  if (file_name_check() != 0) return;
  if (save_name_check(item, line) != 0) return;
  char text[64];
  std::snprintf(text, sizeof text, " Saving file %s... ", file_name);
  pc::result<> saved = label_file_write(file_name, current_label, busy_box(text));
  if (!saved) {
    msg_error(saved.error().why.c_str());
    // The box keeps the program's own words; the reason is said after it.
    if (saved.error().code)
      pc::say_after_screen("zentrov: " + std::string(file_name) + ": " +
                           pc::replacement_why(saved.error().code));
  } else {
    label_mark_unchanged();
    label_set_origin(full_path(file_name));
  }
}

bool label_may_replace() {
  return !label_changed() || msg_ask(" Label not saved. Continue? (Y/N) ", "quitask ") == 1;
}

void label_replacing() { recovery_keep_current("replaced label"); }

void label_load(int item, int line) {
  if (!label_may_replace()) return;
  if (!file_name_prompt(item, line, load_settings)) return;
  label_load_named();
}

void label_load_named() {
  if (file_name_check() != 0) return;
  if (load_name_check() != 0) return;
  char text[64];
  std::snprintf(text, sizeof text, " Loading file %s... ", file_name);
  // Read into a local record, so a failed read leaves current_label as it was.
  label_record loaded;
  if (pc::result<> read = label_file_read(file_name, loaded, nullptr, busy_box(text)); !read) {
    msg_error(read.error().why.c_str());
  } else {
    // Must come before the assignment, while current_label still holds the label being replaced.
    label_replacing();
    current_label = loaded;
    label_mark_unchanged();
    label_set_origin(full_path(file_name));
  }
}
