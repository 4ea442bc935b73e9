/*
 * Asks for a file name and checks it before a label is loaded or saved. file_name_prompt takes the
 * typed text into file_name_field, file_name_check turns that into file_name, and load_name_check
 * or save_name_check then tests file_name on the disk, so they must run in this order. The checks
 * return 0 to go on and -1 to stop.
 */
#include "editor/file_name.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/dos_name.h"
#include "form/field_edit.h"
#include "form/prompt.h"
#include "label/text.h"
#include "platform/dos_file.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/message.h"
#include "screen/window.h"

// Cleared before each dos_access and looked at after a failure: 2 means the drive was not ready,
// not that the file is missing.
int critical_error_flag = 0;
int startup_drive = 0;
char file_name_field[13] = "            ";
char file_name[13] = "            ";

file_prompt_settings save_settings = {" Save Filename ", "savefile", 0};
file_prompt_settings load_settings = {" Load Filename ", "loadfile", 0};

namespace {

int place_col(int item) { return 12 * (item - 1) + 4; }
int place_row(int line) { return line + 3; }

void drive_not_ready() {
  char text[40];
  std::snprintf(text, sizeof text, " Drive %c: is not ready ", 'A' + startup_drive);
  msg_error(text);
}

}  // namespace

bool file_name_prompt(int item, int line, file_prompt_settings& settings) {
  int k = prompt_run({.col = place_col(item),
                      .row = place_row(line),
                      .width = 20,
                      .title = settings.title,
                      .templ = "____________",
                      .storage = file_name_field,
                      .kind = 'A',
                      .help_key = settings.help_key,
                      .help_col = 24,
                      .help_row = 8,
                      .insert_mode = &settings.insert_mode});
  return k == key::enter && !is_blank(file_name_field);
}

namespace {

int invalid_name() {
  msg_error(" Invalid file name. ");
  return -1;
}

}  // namespace

int file_name_check() {
  std::string name;
  // Parsed into a string of its own first, so a bad name leaves both buffers as they were. The
  // name must fit in 12 characters, as the copy below adds the terminator.
  if (!file_name_parse(file_name_field, name)) return invalid_name();
  std::memset(file_name, ' ', 12);
  file_name[12] = '\0';
  std::memset(file_name_field, ' ', 12);
  file_name_field[12] = '\0';
  std::memcpy(file_name, name.c_str(), name.size() + 1);
  text_copy(file_name_field, name.c_str());
  return 0;
}

int load_name_check() {
  critical_error_flag = 0;
  if (pc::dos_access(file_name, 4) != 0) {
    if (critical_error_flag == 2)
      drive_not_ready();
    else
      msg_error(" File not found. ");
    return -1;
  }
  return 0;
}

int save_name_check(int item, int line) {
  critical_error_flag = 0;
  if (pc::dos_access(file_name, 0) != 0) {
    if (critical_error_flag == 2) {
      drive_not_ready();
      return -1;
    }
    // No such file is the good case here: nothing would be overwritten.
    return 0;
  }
  char question[40];
  std::snprintf(question, sizeof question, " Overwrite file %s? [Y/N]", file_name);
  int n = static_cast<int>(std::strlen(file_name));
  // The question is 23 characters plus the name, so n + 26 leaves three to spare: a name of 12
  // gives 35 in a width of 38. Only an answer of 1 lets the save go on.
  return msg_verify(place_col(item), place_row(line), n + 26, question, nullptr) == 1 ? 0 : -1;
}

void file_name_reset() {
  std::snprintf(file_name_field, sizeof file_name_field, "%12s", "");
  std::snprintf(file_name, sizeof file_name, "%12s", "");
  save_settings.insert_mode = 0;
  load_settings.insert_mode = 0;
  critical_error_flag = 0;
  startup_drive = 0;
}
