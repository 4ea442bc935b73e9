// A one-field prompt: a framed window next to the menu with one field, run
// until Enter or Esc (every other exit key beeps).
#pragma once

struct prompt_settings {
  int col;
  int row;
  int width;  // of the window, frame included
  const char* title;
  const char* templ;
  char* storage;
  int kind;
  const char* help_key;
  int help_col;
  int help_row;
  // The prompt's own insert/overwrite mode, kept from one use to the next.
  int* insert_mode;
};

// Returns key::enter or key::esc; the help topic is cleared after.
int prompt_run(const prompt_settings& p);
