// What F1 does on the label fields that have helpers of their own, and the
// checks run when the cursor leaves a field.
#pragma once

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
