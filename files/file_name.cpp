/*
 * Asks for a DOS file name and checks it before a label is saved or loaded. The steps share two
 * buffers and must run in order: the prompt fills file_name_field, file_name_check turns that into
 * file_name, and the load or save check then tests file_name on the disk. The checks return 0 to
 * go on and -1 to stop, while the prompt and the parser return true to go on.
 */
#include "files/file_name.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "form/field_edit.h"
#include "form/prompt.h"
#include "form/text.h"
#include "platform/dos_file.h"
#include "screen/display.h"
#include "screen/help_context.h"
#include "screen/message.h"
#include "screen/window.h"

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
  // Drives count from 0 for A, so a startup_drive of 2 reads "Drive C:".
  std::snprintf(text, sizeof text, " Drive %c: is not ready ", 'A' + startup_drive);
  msg_error(text);
}

}  // namespace

// The range test comes first because strchr would also find a NUL, the end of its own list.
bool is_name_char(int c) { return c >= 0x21 && c <= 0x7E && !std::strchr("*?.\"/\\[]:|<>+=;,", c); }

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
  // Enter on a blank field counts as leaving the prompt, so no check runs on it.
  return k == key::enter && !is_blank(file_name_field);
}

namespace {

int invalid_name() {
  msg_error(" Invalid file name. ");
  return -1;
}

}  // namespace

bool file_name_parse(const char* field, std::string& name) {
  // Leading blanks, a base name of up to 8, an extension of up to 3 after a
  // period, trailing blanks. A part's length is tested before the next
  // character is looked at, so one character too many is refused.
  enum class state { lead, base, extension, trail };
  state s = state::lead;
  name.clear();
  int length = 0;
  for (const char* p = field;; ++p) {
    auto c = static_cast<unsigned char>(*p);
    bool in_part = s == state::base || s == state::extension;
    // "ABCDEFGHI" brings length to 9, and the next turn refuses it even when that turn is at the
    // closing NUL.
    if (in_part && length > (s == state::base ? 8 : 3)) return false;
    if (c == '\0') {
      if (s == state::lead) return false;
      break;
    }
    if (c == ' ') {
      if (in_part) s = state::trail;
      continue;
    }
    if (s == state::trail) return false;
    // Only the first period after a base gets here; a leading or second one falls through to
    // is_name_char, which refuses it.
    if (c == '.' && s == state::base) {
      name += '.';
      s = state::extension;
      length = 0;
      continue;
    }
    if (!is_name_char(c)) return false;
    if (s == state::lead) s = state::base;
    name += static_cast<char>(c);
    ++length;
  }
  // On DOS "ABC." and "ABC" are one name.
  if (name.back() == '.') name.pop_back();
  // The DOS devices: a file of such a name could be written here but never
  // loaded again, since DOS opens the device instead.
  return !is_device_name(name.substr(0, name.find('.')));
}

bool is_device_name(std::string base) {
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const devices[] = {"PRN",  "AUX",  "CON",  "NUL",  "LPT1", "LPT2",
                                        "LPT3", "COM1", "COM2", "COM3", "COM4"};
  for (const char* d : devices)
    if (base == d) return true;
  return false;
}

int file_name_check() {
  std::string name;
  // Parsing into a local string leaves both buffers as they were when the name is refused.
  if (!file_name_parse(file_name_field, name)) return invalid_name();
  std::memset(file_name, ' ', 12);
  file_name[12] = '\0';
  std::memset(file_name_field, ' ', 12);
  file_name_field[12] = '\0';
  // At most 8 + 1 + 3 characters and the NUL, which just fill the 13 bytes.
  std::memcpy(file_name, name.c_str(), name.size() + 1);
  text_copy(file_name_field, name.c_str());
  return 0;
}

int load_name_check() {
  // Cleared before the disk call, or a 2 left from an earlier failure would report a missing file
  // as a drive that is not ready.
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
    // No such file, so there is nothing to overwrite and no question to ask.
    return 0;
  }
  char question[40];
  std::snprintf(question, sizeof question, " Overwrite file %s? [Y/N]", file_name);
  int n = static_cast<int>(std::strlen(file_name));
  // The question is n + 23 characters long, so n + 26 leaves three to spare; any answer but 1
  // stops the save.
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
