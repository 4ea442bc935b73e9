// The file-name prompt shared by Save and Load, and the checks on the name.
#pragma once
#include <string>

// Set by the critical-error handler when a disk call failed (2), and the
// drive the program started on, for " Drive C: is not ready ".
extern int critical_error_flag;
extern int startup_drive;

extern char file_name_field[13];
extern char file_name[13];

struct file_prompt_settings {
  const char* title;
  const char* help_key;
  int insert_mode;  // remembered from one use of this prompt to the next
};

extern file_prompt_settings save_settings;
extern file_prompt_settings load_settings;

bool file_name_prompt(int item, int line, file_prompt_settings& settings);
int file_name_check();
// The name a prompt's field stands for (blanks gone, a trailing period
// dropped), or false when it is no valid DOS file name.
bool file_name_parse(const char* field, std::string& name);
// The rule file_name_parse keeps, in words for people.
inline constexpr const char* file_name_rule =
    "1 to 8 characters, optionally a period and 1 to 3 more, no blanks and none of "
    "\"*+,/:;<=>?[\\]|";
int load_name_check();
int save_name_check(int item, int line);
// Whether a name's part before the period is a DOS device (CON, PRN,
// LPT1 ...), which DOS would open instead of a file, in any case.
bool is_device_name(std::string base);
// Whether c may stand in a DOS file name.
bool is_name_char(int c);

// Names, prompt modes and the critical-error flag as at start-up.
void file_name_reset();
