// Which help topic F1 shows now, and where its window goes. Menus, forms and
// the line chooser keep it up to date; the help window reads it.
#pragma once

// Where context help comes from: an 8-character topic key and the place of
// its window.
struct help_ref {
  const char* key;
  int col;
  int row;
};

struct help_topic {
  char key[9];
  int height;
  int width;
  long offset;
};

inline constexpr int help_max_topics = 25;

// The index of the help file, filled when it is loaded.
extern help_topic help_topics[help_max_topics];
extern int help_count;
// The selected topic (help_count when there is none) and its window's place.
extern int help_current;
extern int help_col;
extern int help_row;

void help_context(const char* key, int col, int row);
void help_context_reset();
