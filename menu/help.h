// The help file, its index and the F1 help window.
#pragma once

namespace pc {
struct dos_file;
}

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

extern help_topic help_topics[help_max_topics];
extern int help_count;
extern int help_current;
extern int help_col;
extern int help_row;
extern char help_name[256];
extern pc::dos_file* help_stream;

void help_load(const char* name);
void help_context(const char* key, int col, int row);
void help_show();
void help_read_line(char* buffer);

void help_reset();
