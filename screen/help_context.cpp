/*
 * Selects a help topic by the first 8 characters of its key and records where its window goes; an
 * empty or unmatched key leaves help_current equal to help_count.
 */
#include "screen/help_context.h"

#include <cstring>

help_topic help_topics[help_max_topics];
int help_count = 0;
int help_current = 0;
int help_col = 0;
int help_row = 0;

void help_context(const char* key, int col, int row) {
  help_current = help_count;
  if (key && *key) {
    for (int i = 0; i < help_count; ++i) {
      if (std::strncmp(help_topics[i].key, key, 8) == 0) {
        help_current = i;
        break;
      }
    }
  }
  help_col = col;
  help_row = row;
}

void help_context_reset() {
  help_count = 0;
  help_current = 0;
  help_col = 0;
  help_row = 0;
}
