// The file-name prompt shared by Save and Load, and the checks on the name.
#pragma once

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
int load_name_check();
int save_name_check(int item, int line);

// Names, prompt modes and the critical-error flag as at start-up.
void file_name_reset();
