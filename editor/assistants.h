// What F1 does on the label fields that have helpers of their own, and the
// checks run when the cursor leaves a field.
#pragma once

// The pick-lists' lines: the noise reduction and the equalisation a field
// may hold, each after its leading blanks.
inline constexpr int nr_line_count = 7, eq_line_count = 3;
extern const char* const nr_lines[nr_line_count];
extern const char* const eq_lines[eq_line_count];

extern int nr_choice;
extern int eq_choice;

void owner_assistant(char* storage);
void id_assistant(char* storage);
void date_assistant(char* storage);
void nr_chooser(char* storage);
void eq_chooser(char* storage);

int id_validator(char* storage);
int date_validator(char* storage);
int count_validator(char* storage);
